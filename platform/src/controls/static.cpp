// The static control: a label, or a bitmap shown at its own size.
//
// Without SS_NOTIFY a static answers the hit test with HTTRANSPARENT, so a tap on it reaches
// the window under it (its dialog) in that window's client coordinates.
#include "controls/controls_internal.h"
#include "controls/look.h"
#include "device/resources.h"
#include "internal/gdi_internal.h"

#include <string>

namespace device::controls {
namespace {

struct StaticState {
    HFONT font = nullptr;
    HBITMAP image = nullptr;
    bool ownsImage = false;  // loaded from the template's resource, released with the control
    bool pressed = false;
};

DWORD Kind(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & 0x1F; }

void FitToImage(HWND window, HBITMAP image) {
    if (GetWindowLongW(window, GWL_STYLE) & SS_CENTERIMAGE) return;
    SIZE size{0, 0};
    if (!BitmapSize(image, &size)) return;
    SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Paint(HWND window, StaticState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!dc) return;
    RECT client;
    GetClientRect(window, &client);
    HBRUSH brush = ControlColours(window, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &client, brush);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    const DWORD kind = style & 0x1F;
    if (kind == SS_BITMAP) {
        SIZE size{0, 0};
        if (s->image && BitmapSize(s->image, &size)) {
            RECT dest{0, 0, size.cx, size.cy};
            if (style & SS_CENTERIMAGE) {
                OffsetRect(&dest, (client.right - size.cx) / 2, (client.bottom - size.cy) / 2);
            }
            DrawBitmap(dc, s->image, dest);
        }
    } else {
        WCHAR buffer[1024];
        const int length = GetWindowTextW(window, buffer, 1024);
        UINT format = DT_WORDBREAK | DT_EXPANDTABS;
        switch (kind) {
            case SS_CENTER: format |= DT_CENTER; break;
            case SS_RIGHT: format |= DT_RIGHT; break;
            case SS_LEFTNOWORDWRAP: format = DT_LEFT | DT_SINGLELINE | DT_EXPANDTABS; break;
            default: format |= DT_LEFT; break;
        }
        if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
        if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
        HGDIOBJ old = SelectObject(dc, look::UsableFont(s->font));
        if (!IsWindowEnabled(window)) SetTextColor(dc, look::GrayText());
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, buffer, length, &client, format);
        SelectObject(dc, old);
    }
    EndPaint(window, &ps);
}

void SetImage(HWND window, StaticState* s, HBITMAP image, bool owned) {
    if (s->ownsImage && s->image && s->image != image) DeleteObject(s->image);
    s->image = image;
    s->ownsImage = owned;
    if (image) FitToImage(window, image);
    InvalidateRect(window, nullptr, TRUE);
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    StaticState* s = StateOf<StaticState>(window);
    switch (message) {
        case WM_NCCREATE:
            SetState(window, new StaticState);
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_NCDESTROY:
            if (s) {
                if (s->ownsImage && s->image) DeleteObject(s->image);
                delete s;
                SetState<StaticState>(window, nullptr);
            }
            return 0;
        case WM_CREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            if (s && Kind(window) == SS_BITMAP && create && create->lpszName) {
                LPCWSTR name = create->lpszName;
                // A template's ordinal text reaches us as an integer resource name.
                if (!IS_INTRESOURCE(name) && name[0] == 0xFFFF) name = MAKEINTRESOURCEW(name[1]);
                if (IS_INTRESOURCE(name) || name[0]) {
                    HBITMAP image = LoadBitmapW(create->hInstance, name);
                    if (image) SetImage(window, s, image, true);
                }
            }
            return 0;
        }
        case WM_PAINT:
            if (s) Paint(window, s);
            else ValidateRect(window, nullptr);
            return 0;
        case WM_ERASEBKGND: return 1;
        case WM_SETTEXT: {
            const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
            InvalidateRect(window, nullptr, TRUE);
            return result;
        }
        case WM_SETFONT:
            if (s) s->font = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam)) InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return s ? reinterpret_cast<LRESULT>(s->font) : 0;
        case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;
        case STM_SETIMAGE: {
            if (!s || wParam != IMAGE_BITMAP) return 0;
            HBITMAP previous = s->ownsImage ? nullptr : s->image;
            SetImage(window, s, reinterpret_cast<HBITMAP>(lParam), false);
            return reinterpret_cast<LRESULT>(previous);
        }
        case STM_GETIMAGE: return s && wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(s->image) : 0;
        case WM_NCHITTEST:
            if (!(GetWindowLongW(window, GWL_STYLE) & SS_NOTIFY)) return HTTRANSPARENT;
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_LBUTTONDOWN:
            if (s) s->pressed = true;
            return 0;
        case WM_LBUTTONUP: {
            const bool pressed = s && s->pressed;
            if (s) s->pressed = false;
            RECT client;
            GetClientRect(window, &client);
            const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (pressed && look::Contains(client, p) && (GetWindowLongW(window, GWL_STYLE) & SS_NOTIFY))
                Notify(window, STN_CLICKED);
            return 0;
        }
        case WM_GETDLGCODE: return DLGC_STATIC;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace device::controls
