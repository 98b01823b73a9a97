// The keyboard interface of dialogs: tab order, groups, Enter, Escape and mnemonics.
#include "dialogs/dialog_internal.h"

#include "controls/look.h"
#include "device/controls.h"
#include "device/msgbox.h"

#include <string>
#include <vector>

namespace device::dialogs {
namespace {

std::vector<HWND> Controls(HWND dialog) {
    std::vector<HWND> out;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) out.push_back(child);
    return out;
}

LONG StyleOf(HWND window) { return GetWindowLongW(window, GWL_STYLE); }

// A control the focus can go to: its own WS_VISIBLE set and WS_DISABLED clear (the dialog
// itself is still hidden while WM_INITDIALOG runs).
bool Usable(HWND control) {
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The dialog's direct child that holds `window` (itself, or an ancestor of it).
HWND ControlOf(HWND dialog, HWND window) {
    while (window && GetParent(window) != dialog) {
        if (!(StyleOf(window) & WS_CHILD)) return nullptr;
        window = GetParent(window);
    }
    return window;
}

LRESULT CodeOf(HWND control, MSG* message) {
    if (!control) return 0;
    return SendMessageW(control, WM_GETDLGCODE, message ? message->wParam : 0, reinterpret_cast<LPARAM>(message));
}

void Command(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    if (control && !IsWindowEnabled(control)) {
        MessageBeep(0);
        return;
    }
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Enter: a focused push button, else the default push button, else IDOK.
void Enter(HWND dialog, HWND focus) {
    if (focus && (CodeOf(focus, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        Command(dialog, GetDlgCtrlID(focus));
        return;
    }
    const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    Command(dialog, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
}

std::u16string TextOf(HWND control) {
    WCHAR buffer[256];
    const int n = GetWindowTextW(control, buffer, 256);
    return std::u16string(buffer, buffer + n);
}

// A mnemonic letter: the control whose text marks it (a static label hands over to the next
// control that can take the focus). True when one was found.
bool Mnemonic(HWND dialog, HWND focus, char16_t letter) {
    const char16_t wanted = look::FoldCase(letter);
    const std::vector<HWND> controls = Controls(dialog);
    size_t start = 0;
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i] == focus) start = i + 1;
    for (size_t k = 0; k < controls.size(); ++k) {
        HWND control = controls[(start + k) % controls.size()];
        if (!Usable(control)) continue;
        const LRESULT code = CodeOf(control, nullptr);
        if ((code & DLGC_STATIC) && (StyleOf(control) & SS_NOPREFIX)) continue;
        if (look::Mnemonic(TextOf(control)) != wanted) continue;
        if (code & DLGC_STATIC) {
            HWND next = GetNextDlgTabItem(dialog, control, FALSE);
            if (next) SetDialogFocus(dialog, next);
            return true;
        }
        if (code & DLGC_BUTTON) {
            SetDialogFocus(dialog, control);
            SendMessageW(control, BM_CLICK, 0, 0);
        } else {
            SetDialogFocus(dialog, control);
        }
        return true;
    }
    return false;
}

}  // namespace

bool DialogKey(HWND dialog, MSG& message) {
    const UINT m = message.message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_CHAR && m != WM_SYSCHAR) return false;
    if (!message.hwnd || (message.hwnd != dialog && !IsChild(dialog, message.hwnd))) return false;
    HWND focus = message.hwnd == dialog ? nullptr : message.hwnd;
    // With no control to take it, the dialog itself has the focus and says which keys it wants.
    const LRESULT code = CodeOf(focus ? focus : dialog, &message);
    if (code & DLGC_WANTMESSAGE) return false;

    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
        switch (message.wParam) {
            case VK_TAB: {
                if (code & DLGC_WANTTAB) return false;
                const bool back = GetKeyState(VK_SHIFT) < 0;
                HWND next = GetNextDlgTabItem(dialog, ControlOf(dialog, focus), back);
                if (next) SetDialogFocus(dialog, next);
                return true;
            }
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN: {
                if (!focus || (code & DLGC_WANTARROWS)) return false;
                const bool back = message.wParam == VK_LEFT || message.wParam == VK_UP;
                HWND control = ControlOf(dialog, focus);
                HWND next = GetNextDlgGroupItem(dialog, control, back);
                if (!next || next == control) return true;
                SetDialogFocus(dialog, next);
                const LRESULT nextCode = CodeOf(next, nullptr);
                if ((nextCode & DLGC_RADIOBUTTON) && (StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                    SendMessageW(next, BM_CLICK, 0, 0);
                return true;
            }
            case VK_RETURN:
                if (m == WM_SYSKEYDOWN) return false;
                Enter(dialog, focus);
                return true;
            case VK_ESCAPE:
                Command(dialog, IDCANCEL);
                return true;
            default: {
                // Alt with a letter or digit: the mnemonic, wherever the focus is.
                const WPARAM vk = message.wParam;
                const bool letter = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
                if (!letter || GetKeyState(VK_MENU) >= 0) return false;
                Mnemonic(dialog, ControlOf(dialog, focus), static_cast<char16_t>(vk));
                return true;
            }
        }
    }
    // Characters: a mnemonic when the focus does not take characters itself, or with Alt.
    const char16_t c = static_cast<char16_t>(message.wParam);
    if (c < 0x20) return false;
    if (m == WM_CHAR && focus && (code & DLGC_WANTCHARS)) return false;
    return Mnemonic(dialog, ControlOf(dialog, focus), c);
}

}  // namespace device::dialogs

using namespace device;
using namespace device::dialogs;

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    if (!IsWindow(dialog)) return nullptr;
    const std::vector<HWND> controls = Controls(dialog);
    if (controls.empty()) return nullptr;
    const int n = static_cast<int>(controls.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (controls[i] == control) at = i;
    const int step = previous ? -1 : 1;
    int i = at < 0 ? (previous ? n : -1) : at;
    for (int k = 0; k < n; ++k) {
        i = (i + step + n) % n;
        if ((StyleOf(controls[i]) & WS_TABSTOP) && Usable(controls[i])) return controls[i];
    }
    return at >= 0 ? control : nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    if (!IsWindow(dialog)) return nullptr;
    const std::vector<HWND> controls = Controls(dialog);
    const int n = static_cast<int>(controls.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (controls[i] == control) at = i;
    if (at < 0) return n ? GetNextDlgTabItem(dialog, nullptr, previous) : nullptr;
    int first = at;
    while (first > 0 && !(StyleOf(controls[first]) & WS_GROUP)) --first;
    int last = at;
    while (last + 1 < n && !(StyleOf(controls[last + 1]) & WS_GROUP)) ++last;
    const int size = last - first + 1;
    for (int k = 1; k < size; ++k) {
        const int i = first + ((at - first) + (previous ? -k : k) + size * 2) % size;
        if (Usable(controls[i])) return controls[i];
    }
    return control;
}

BOOL IsDialogMessageW(HWND dialog, LPMSG message) {
    if (!message || !IsWindow(dialog)) return FALSE;
    if (message->hwnd != dialog && !IsChild(dialog, message->hwnd)) return FALSE;
    if (DialogKey(dialog, *message)) return TRUE;
    TranslateMessage(message);
    DispatchMessageW(message);
    return TRUE;
}
