// The handheld's shell functions: the menu bar, the command bar, full screen, the set-up of
// full-screen dialogs and the input panel.
#include "shell/bar_internal.h"

#include "controls/controls_internal.h"
#include "device/commctrl.h"
#include "device/menus.h"
#include "device/resources.h"
#include "device/shell.h"
#include "dialogs/dialog_internal.h"
#include "internal/window_internal.h"
#include "menus/menu_internal.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace device::shell {
namespace {

bool g_sipOn = false;

void Complain(const char* what) { std::fprintf(stderr, "device: %s\n", what); }

// One text button per pop-up of a menu, as a command bar shows its menu.
std::vector<BarButton> MenuButtons(HMENU menu) {
    std::vector<BarButton> out;
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        HMENU popup = GetSubMenu(menu, i);
        if (!popup) continue;
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_TYPE | MIIM_ID;
        WCHAR text[128] = {};
        info.dwTypeData = text;
        info.cch = 128;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        BarButton b;
        b.type = BarButton::Type::Menu;
        b.text = text;
        b.command = static_cast<int>(info.wID);
        b.popup = popup;
        b.style = TBSTYLE_DROPDOWN | TBSTYLE_AUTOSIZE;
        out.push_back(b);
    }
    return out;
}

// The menu-bar data resource: menu id, button count, then seven WORDs a button (image,
// command, state, style, string, 0, pop-up index of the menu).
bool ReadMenuBarData(HWND bar, HINSTANCE instance, UINT id) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), RT_RCDATA);
    if (!found) {
        Complain("the menu bar's data resource is missing");
        return false;
    }
    const DWORD size = SizeofResource(instance, found);
    HGLOBAL loaded = LoadResource(instance, found);
    const auto* bytes = static_cast<const BYTE*>(LockResource(loaded));
    auto word = [&](size_t index) {
        WORD w;
        std::memcpy(&w, bytes + index * 2, 2);
        return w;
    };
    if (!bytes || size < 4) {
        Complain("the menu bar's data resource is damaged");
        return false;
    }
    const WORD menuId = word(0), count = word(1);
    if (size < 4 + static_cast<size_t>(count) * 14) {
        Complain("the menu bar's data resource is shorter than its buttons");
        return false;
    }
    HMENU menu = nullptr;
    if (menuId) {
        menu = LoadMenuW(instance, MAKEINTRESOURCEW(menuId));
        if (!menu) {
            Complain("the menu of the menu bar cannot be loaded");
            return false;
        }
        SetBarMenu(bar, menu, true);
    }
    std::vector<BarButton> buttons;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 2 + i * 7;
        BarButton b;
        b.image = static_cast<short>(word(at));
        b.command = word(at + 1);
        b.state = static_cast<BYTE>(word(at + 2));
        b.style = static_cast<BYTE>(word(at + 3));
        const WORD stringId = word(at + 4);
        const WORD popupIndex = word(at + 6);
        WCHAR text[128] = {};
        if (LoadStringW(instance, stringId, text, 128) > 0) b.text = text;
        if (menu && popupIndex != 0xFFFF) b.popup = GetSubMenu(menu, popupIndex);
        if (b.style & TBSTYLE_SEP)
            b.type = BarButton::Type::Separator;
        else
            b.type = b.popup ? BarButton::Type::Menu : BarButton::Type::Tool;
        buttons.push_back(b);
    }
    InsertButtons(bar, -1, buttons);
    return true;
}

}  // namespace

bool SipOn() { return g_sipOn; }

void SetSip(bool on) {
    if (g_sipOn == on) return;
    g_sipOn = on;
    for (HWND bar : BarsOf(nullptr)) InvalidateRect(bar, nullptr, FALSE);
    // As on the handheld, top-level windows hear that the input panel changed.
    SendMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
}

}  // namespace device::shell

using namespace device;
using namespace device::shell;

void InitCommonControls() { controls::RegisterControlClasses(); }

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
    if (!info || !IsWindow(info->hwndParent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HWND bar = CreateBar(Kind::MenuBar, info->hwndParent, info->hInstRes, 0, info->dwFlags);
    if (!bar) return FALSE;
    if (info->dwFlags & SHCMBF_COLORBK) SetBackground(bar, info->clrBk);
    if (!(info->dwFlags & SHCMBF_EMPTYBAR)) {
        bool built = true;
        if (info->dwFlags & SHCMBF_HMENU) {
            HMENU menu = LoadMenuW(info->hInstRes, MAKEINTRESOURCEW(info->nToolBarId));
            built = menu != nullptr;
            if (menu) {
                SetBarMenu(bar, menu, true);
                InsertButtons(bar, -1, MenuButtons(menu));
            } else {
                Complain("the menu of the menu bar cannot be loaded");
            }
        } else {
            built = ReadMenuBarData(bar, info->hInstRes, info->nToolBarId);
        }
        if (!built) {
            DestroyWindow(bar);
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
    }
    if (info->nBmpId && info->cBmpImages > 0) {
        HBITMAP strip = LoadBitmapW(info->hInstRes, MAKEINTRESOURCEW(info->nBmpId));
        if (strip && AddStrip(bar, strip, info->cBmpImages, 16, 16) < 0) DeleteObject(strip);
    }
    if (!(info->dwFlags & SHCMBF_HIDDEN)) ShowWindow(bar, SW_SHOWNA);
    info->hwndMB = bar;
    return TRUE;
}

HWND CommandBar_Create(HINSTANCE instance, HWND parent, int id) {
    if (!IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND bar = CreateBar(Kind::CommandBar, parent, instance, id, 0);
    if (bar) ShowWindow(bar, SW_SHOWNA);
    return bar;
}

BOOL CommandBar_Show(HWND bar, BOOL show) {
    if (!IsBar(bar)) return FALSE;
    ShowWindow(bar, show ? SW_SHOWNA : SW_HIDE);
    return TRUE;
}

int CommandBar_Height(HWND bar) {
    RECT r;
    if (!IsBar(bar) || !GetWindowRect(bar, &r)) return 0;
    return r.bottom - r.top;
}

BOOL CommandBar_InsertMenubar(HWND bar, HINSTANCE instance, WORD menuId, WORD button) {
    if (!IsBar(bar)) return FALSE;
    HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(menuId));
    if (!menu) return FALSE;
    SetBarMenu(bar, menu, true);
    return InsertButtons(bar, button, MenuButtons(menu)) ? TRUE : FALSE;
}

HMENU CommandBar_GetMenu(HWND bar, WORD) { return BarMenu(bar); }

int CommandBar_AddBitmap(HWND bar, HINSTANCE instance, int bitmapId, int imageCount, int imageWidth, int imageHeight) {
    if (!IsBar(bar)) return -1;
    HBITMAP strip = LoadBitmapW(instance, MAKEINTRESOURCEW(bitmapId));
    if (!strip) return -1;
    const int first = AddStrip(bar, strip, imageCount, imageWidth, imageHeight);
    if (first < 0) DeleteObject(strip);
    return first;
}

BOOL CommandBar_AddAdornments(HWND bar, DWORD flags, DWORD) {
    if (!IsBar(bar)) return FALSE;
    SetAdornments(bar, flags);
    return TRUE;
}

void CommandBar_Destroy(HWND bar) {
    if (IsBar(bar)) DestroyWindow(bar);
}

BOOL SHFullScreen(HWND window, DWORD state) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    HWND taskBar = TaskBarWindow();
    if (taskBar && (state & SHFS_HIDETASKBAR)) ShowWindow(taskBar, SW_HIDE);
    if (taskBar && (state & SHFS_SHOWTASKBAR)) ShowWindow(taskBar, SW_SHOWNA);
    if (state & (SHFS_HIDESIPBUTTON | SHFS_SHOWSIPBUTTON))
        for (HWND bar : BarsOf(window)) SetSipButton(bar, (state & SHFS_SHOWSIPBUTTON) != 0);
    // The task bar of this device has no start icon: SHFS_HIDESTARTICON and SHFS_SHOWSTARTICON
    // leave nothing to change.
    return TRUE;
}

BOOL SHInitDialog(SHINITDLGINFO* info) {
    if (!info || !IsWindow(info->hDlg)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!(info->dwMask & SHIDIM_FLAGS)) return TRUE;
    const DWORD flags = info->dwFlags;
    if (flags & SHIDIF_SIPDOWN) SetSip(false);
    if (flags & (SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN)) {
        dialogs::FitToScreen(info->hDlg, flags);
    } else if (flags & SHIDIF_DONEBUTTON) {
        SetTaskBarOkButton(info->hDlg);
    }
    if (flags & SHIDIF_EMPTYMENU) {
        SHMENUBARINFO bar{};
        bar.cbSize = sizeof bar;
        bar.hwndParent = info->hDlg;
        bar.dwFlags = SHCMBF_EMPTYBAR;
        SHCreateMenuBar(&bar);
    }
    return TRUE;
}

BOOL SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM, SHACTIVATEINFO* info) {
    if (!IsWindow(window)) return FALSE;
    if (info) info->fSipUp = SipOn() ? 1 : 0;
    // The input panel takes no room on this device: only dialogs sized to the screen follow
    // a change of the work area.
    if (wParam == SPI_SETWORKAREA) {
        if (dialogs::DialogRecord* rec = dialogs::RecordOf(window); rec && rec->fitsScreen)
            dialogs::FitToScreen(window, rec->shellFlags);
    }
    return TRUE;
}

BOOL SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM, SHACTIVATEINFO* info, DWORD) {
    if (!IsWindow(window) || !info) return FALSE;
    if (LOWORD(wParam) == WA_INACTIVE)
        info->fSipUp = SipOn() ? 1 : 0;
    else
        SetSip(info->fSipUp != 0);
    return TRUE;
}

BOOL SHSipPreference(HWND window, int state) {
    if (window && !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    switch (state) {
        case SIP_UP: SetSip(true); return TRUE;
        case SIP_DOWN:
        case SIP_FORCEDOWN: SetSip(false); return TRUE;
        case SIP_UNCHANGED:
        case SIP_INPUTDIALOG: return TRUE;
        default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
}

BOOL SipShowIM(DWORD flags) {
    SetSip((flags & SIPF_ON) != 0);
    return TRUE;
}
