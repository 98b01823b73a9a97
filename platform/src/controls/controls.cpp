#include "controls/controls_internal.h"

#include "controls/look.h"

namespace device::controls {

void RegisterControlClasses() {
    struct ClassEntry {
        LPCWSTR name;
        WNDPROC proc;
        UINT style;
    };
    static const ClassEntry entries[] = {
        {u"Button", ButtonProc, CS_DBLCLKS},
        {u"Edit", EditProc, CS_DBLCLKS},
        {u"Static", StaticProc, 0},
        {u"ListBox", ListBoxProc, CS_DBLCLKS},
    };
    for (const ClassEntry& e : entries) {
        WNDCLASSW wc{};
        if (GetClassInfoW(nullptr, e.name, &wc)) continue;
        wc.style = e.style | CS_GLOBALCLASS;
        wc.lpfnWndProc = e.proc;
        wc.cbWndExtra = static_cast<int>(sizeof(void*));
        wc.lpszClassName = e.name;
        RegisterClassW(&wc);
    }
}

void Notify(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (!parent) return;
    const int id = static_cast<int>(GetWindowLongPtrW(control, GWL_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(control));
}

HBRUSH ControlColours(HWND control, HDC dc, UINT message) {
    SetTextColor(dc, look::Text());
    SetBkColor(dc, look::Window());
    HBRUSH brush = nullptr;
    if (HWND parent = GetParent(control))
        brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(control)));
    if (!brush || (GetObjectType(brush) != OBJ_BRUSH && reinterpret_cast<uintptr_t>(brush) > COLOR_STATICTEXT + 1)) {
        SetTextColor(dc, look::Text());
        SetBkColor(dc, look::Window());
        brush = GetSysColorBrush(COLOR_WINDOW);
    }
    return brush;
}

}  // namespace device::controls
