// The button control: push buttons, owner-drawn buttons, check boxes, radio buttons and group
// boxes. A tap clicks when the stylus is lifted over the button; the space key clicks too.
// Auto radio buttons check themselves and clear the other auto radio buttons of their group
// (from the nearest WS_GROUP sibling at or before them to the next one).
#include "controls/controls_internal.h"
#include "controls/look.h"
#include "internal/gdi_internal.h"

#include <string>
#include <vector>

#ifndef BS_NOTIFY
#define BS_NOTIFY 0x00004000L
#endif

namespace device::controls {
namespace {

struct ButtonState {
    HFONT font = nullptr;
    UINT check = BST_UNCHECKED;
    bool pushed = false;   // drawn pressed
    bool tracking = false; // stylus down on the button
    bool spaceDown = false;
    bool focused = false;
};

DWORD TypeOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & BS_TYPEMASK; }

bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool IsCheckBox(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool IsPush(DWORD type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON; }

std::u16string TextOf(HWND window) {
    WCHAR buffer[512];
    const int n = GetWindowTextW(window, buffer, 512);
    return std::u16string(buffer, buffer + n);
}

void DrawOwner(HWND window, ButtonState* s, HDC dc, UINT action) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetWindowLongPtrW(window, GWL_ID));
    item.itemAction = action;
    if (s->pushed) item.itemState |= ODS_SELECTED;
    if (s->focused) item.itemState |= ODS_FOCUS;
    if (!IsWindowEnabled(window)) item.itemState |= ODS_DISABLED;
    item.hwndItem = window;
    item.hDC = dc;
    GetClientRect(window, &item.rcItem);
    HGDIOBJ old = SelectObject(dc, look::UsableFont(s->font));
    SendMessageW(GetParent(window), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    SelectObject(dc, old);
}

// The radio's round mark: a ring, filled in the middle when checked.
void DrawRadioMark(HDC dc, const RECT& box, bool checked, bool enabled, bool pressed) {
    look::DrawSymbol(dc, 0x25CF, 15, false, box, pressed ? look::FacePressed() : look::Window());
    look::DrawSymbol(dc, 0x25CB, 15, false, box, enabled ? look::Border() : look::GrayText());
    if (checked) look::DrawSymbol(dc, 0x25CF, 7, false, box, enabled ? look::Text() : look::GrayText());
}

void DrawCheckMark(HDC dc, const RECT& box, UINT check, bool enabled, bool pressed) {
    FillSolidRect(dc, box, pressed ? look::FacePressed() : look::Window());
    look::Frame(dc, box, enabled ? look::Border() : look::GrayText());
    if (check == BST_CHECKED) look::DrawCheck(dc, box, enabled ? look::Text() : look::GrayText());
    if (check == BST_INDETERMINATE) FillSolidRect(dc, look::Inset(box, 3, 3), look::Shadow());
}

void Paint(HWND window, ButtonState* s, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    const DWORD type = style & BS_TYPEMASK;
    if (type == BS_OWNERDRAW) {
        DrawOwner(window, s, dc, ODA_DRAWENTIRE);
        return;
    }
    const bool enabled = IsWindowEnabled(window) != FALSE;
    const std::u16string text = TextOf(window);
    HGDIOBJ oldFont = SelectObject(dc, look::UsableFont(s->font));
    if (IsPush(type)) {
        const bool isDefault = type == BS_DEFPUSHBUTTON;
        look::ButtonFace(dc, client, s->pushed, isDefault);
        RECT label = look::Inset(client, 3, 2);
        if (s->pushed) OffsetRect(&label, 1, 1);
        look::DrawLabel(dc, text, label, DT_CENTER | DT_VCENTER | DT_SINGLELINE, enabled ? look::Text() : look::GrayText());
        if (s->focused) look::FocusRect(dc, look::Inset(client, isDefault ? 4 : 3, isDefault ? 4 : 3), look::Text());
    } else {
        HBRUSH brush = ControlColours(window, dc, WM_CTLCOLORBTN);
        const COLORREF textColour = GetTextColor(dc);
        FillRect(dc, &client, brush);
        if (type == BS_GROUPBOX) {
            const int h = look::FontHeight(dc);
            SIZE extent{0, 0};
            const std::u16string shown = look::WithoutPrefix(text);
            GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(shown.c_str()), static_cast<int>(shown.size()), &extent);
            const int lineY = client.top + h / 2;
            RECT frame{client.left, lineY, client.right, client.bottom};
            look::Frame(dc, frame, look::Shadow());
            if (!text.empty()) {
                RECT label{client.left + 6, client.top, client.left + 10 + extent.cx, client.top + h};
                FillRect(dc, &label, brush);
                label.left += 2;
                look::DrawLabel(dc, text, label, DT_LEFT | DT_SINGLELINE, enabled ? textColour : look::GrayText());
            }
        } else {
            const int markSize = 13;
            const bool leftText = (style & BS_LEFTTEXT) != 0;
            RECT box{leftText ? client.right - markSize : client.left, client.top + (client.bottom - client.top - markSize) / 2,
                     0, 0};
            box.right = box.left + markSize;
            box.bottom = box.top + markSize;
            if (IsRadio(type))
                DrawRadioMark(dc, box, s->check == BST_CHECKED, enabled, s->pushed);
            else
                DrawCheckMark(dc, box, s->check, enabled, s->pushed);
            RECT label{leftText ? client.left : box.right + look::Gap, client.top, leftText ? box.left - look::Gap : client.right,
                       client.bottom};
            const int textHeight = look::FontHeight(dc);
            SIZE extent{0, 0};
            const std::u16string shown = look::WithoutPrefix(text);
            GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(shown.c_str()), static_cast<int>(shown.size()), &extent);
            label.right = std::min<LONG>(label.right, label.left + extent.cx);
            label.top = client.top + (client.bottom - client.top - textHeight) / 2;
            label.bottom = label.top + textHeight;
            look::DrawLabel(dc, text, label, DT_LEFT | DT_SINGLELINE, enabled ? textColour : look::GrayText());
            if (s->focused) {
                RECT focus = look::Inset(label, -1, 0);
                focus.right = std::min(focus.right + 1, client.right);
                look::FocusRect(dc, focus, look::Text());
            }
        }
    }
    SelectObject(dc, oldFont);
}

void Redraw(HWND window, ButtonState* s, UINT ownerAction) {
    if (TypeOf(window) == BS_OWNERDRAW) {
        if (!IsWindowVisible(window)) return;
        HDC dc = GetDC(window);
        DrawOwner(window, s, dc, ownerAction);
        ReleaseDC(window, dc);
        return;
    }
    InvalidateRect(window, nullptr, FALSE);
}

// The siblings of an auto radio button's group, itself included.
std::vector<HWND> GroupOf(HWND window) {
    std::vector<HWND> group;
    HWND parent = GetParent(window);
    if (!parent) return {window};
    std::vector<HWND> siblings;
    for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) siblings.push_back(h);
    size_t at = 0;
    while (at < siblings.size() && siblings[at] != window) ++at;
    if (at == siblings.size()) return {window};
    size_t first = at;
    while (first > 0 && !(GetWindowLongW(siblings[first], GWL_STYLE) & WS_GROUP)) --first;
    for (size_t i = first; i < siblings.size(); ++i) {
        if (i > first && (GetWindowLongW(siblings[i], GWL_STYLE) & WS_GROUP)) break;
        group.push_back(siblings[i]);
    }
    return group;
}

void SetCheck(HWND window, ButtonState* s, UINT check) {
    const DWORD type = TypeOf(window);
    if (!IsRadio(type) && !IsCheckBox(type)) return;
    if (check > BST_INDETERMINATE) check = BST_CHECKED;
    if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) check = BST_CHECKED;
    if (s->check == check) return;
    s->check = check;
    // The checked radio button is the one of its group that Tab reaches.
    if (IsRadio(type)) {
        const LONG style = GetWindowLongW(window, GWL_STYLE);
        const LONG wanted = check == BST_CHECKED ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        if (wanted != style) SetWindowLongW(window, GWL_STYLE, wanted);
    }
    InvalidateRect(window, nullptr, FALSE);
}

void Click(HWND window, ButtonState* s) {
    const DWORD type = TypeOf(window);
    if (type == BS_AUTOCHECKBOX) SetCheck(window, s, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    if (type == BS_AUTO3STATE) SetCheck(window, s, (s->check + 1) % 3);
    if (type == BS_AUTORADIOBUTTON) {
        for (HWND other : GroupOf(window)) {
            if (other == window || TypeOf(other) != BS_AUTORADIOBUTTON) continue;
            SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        SetCheck(window, s, BST_CHECKED);
    }
    Notify(window, BN_CLICKED);
}

void SetPushed(HWND window, ButtonState* s, bool pushed) {
    if (s->pushed == pushed) return;
    s->pushed = pushed;
    Redraw(window, s, ODA_SELECT);
}

bool Inside(HWND window, LPARAM lParam) {
    RECT client;
    GetClientRect(window, &client);
    return look::Contains(client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ButtonState* s = StateOf<ButtonState>(window);
    if (!s && message != WM_NCCREATE) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_NCCREATE:
            SetState(window, new ButtonState);
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_NCDESTROY:
            delete s;
            SetState<ButtonState>(window, nullptr);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            if (dc) Paint(window, s, dc);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_ERASEBKGND: return 1;
        case WM_SETTEXT: {
            const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
            InvalidateRect(window, nullptr, TRUE);
            return result;
        }
        case WM_SETFONT:
            s->font = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam)) InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
        case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;
        case WM_NCHITTEST:
            if (TypeOf(window) == BS_GROUPBOX) return HTTRANSPARENT;
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_GETDLGCODE: {
            const DWORD type = TypeOf(window);
            if (type == BS_GROUPBOX) return DLGC_STATIC;
            if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            return DLGC_BUTTON;
        }
        case WM_SETFOCUS:
            s->focused = true;
            Redraw(window, s, ODA_FOCUS);
            if (GetWindowLongW(window, GWL_STYLE) & BS_NOTIFY) Notify(window, BN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            s->focused = false;
            s->spaceDown = false;
            if (!s->tracking) SetPushed(window, s, false);
            Redraw(window, s, ODA_FOCUS);
            if (GetWindowLongW(window, GWL_STYLE) & BS_NOTIFY) Notify(window, BN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (TypeOf(window) == BS_GROUPBOX) return 0;
            s->tracking = true;
            if (GetFocus() != window) SetFocus(window);
            if ((s = StateOf<ButtonState>(window))) SetPushed(window, s, true);
            return 0;
        case WM_MOUSEMOVE:
            if (s->tracking) SetPushed(window, s, Inside(window, lParam));
            return 0;
        case WM_LBUTTONUP: {
            if (!s->tracking) return 0;
            s->tracking = false;
            const bool click = s->pushed && Inside(window, lParam);
            SetPushed(window, s, false);
            if (click) Click(window, s);
            return 0;
        }
        case WM_CAPTURECHANGED:
            if (s->tracking) {
                s->tracking = false;
                SetPushed(window, s, false);
            }
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE && TypeOf(window) != BS_GROUPBOX) {
                s->spaceDown = true;
                SetPushed(window, s, true);
                return 0;
            }
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_KEYUP:
            if (wParam == VK_SPACE && s->spaceDown) {
                s->spaceDown = false;
                SetPushed(window, s, false);
                Click(window, s);
                return 0;
            }
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_CHAR: return 0;  // the space was a key: it types nothing
        case BM_GETCHECK: return s->check;
        case BM_SETCHECK: SetCheck(window, s, static_cast<UINT>(wParam)); return 0;
        case BM_GETSTATE: return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
        case BM_SETSTATE: SetPushed(window, s, wParam != 0); return 0;
        case BM_SETSTYLE: {
            const LONG style = GetWindowLongW(window, GWL_STYLE);
            SetWindowLongW(window, GWL_STYLE, static_cast<LONG>((style & ~0xFFFF) | (wParam & 0xFFFF)));
            if (LOWORD(lParam)) InvalidateRect(window, nullptr, TRUE);
            return 0;
        }
        case BM_CLICK:
            if (!IsWindowEnabled(window)) return 0;
            Click(window, s);
            return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace device::controls
