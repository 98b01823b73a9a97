// The static control: a label, a bitmap shown at its own size, or an icon.
//
// Without SS_NOTIFY a static answers the hit test with HTTRANSPARENT, so a tap on it reaches
// the window under it (its dialog) in that window's client coordinates.
#include "controls/controls_internal.h"
#include "controls/look.h"
#include "device/resources.h"
#include "internal/gdi_internal.h"
#include "internal/module.h"

#include <string>

namespace device::controls {
namespace {

struct StaticState {
    HFONT font = nullptr;
    HBITMAP image = nullptr;
    bool ownsImage = false;  // loaded from the template's resource, released with the control
    HICON icon = nullptr;    // icons are shared for the program's life: never released here
    bool pressed = false;
};

DWORD Kind(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & 0x1F; }

void FitToImage(HWND window, HBITMAP image) {
    if (GetWindowLongW(window, GWL_STYLE) & SS_CENTERIMAGE) return;
    SIZE size{0, 0};
    if (!BitmapSize(image, &size)) return;
    SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// An icon's pixels blended over the background, each logical pixel on its own.
void DrawIcon(HDC dc, HICON icon, const RECT& client, bool centre) {
    const IconPixels* pixels = IconImage(icon, GetSystemMetrics(SM_CXICON));
    if (!pixels) return;
    const COLORREF back = GetBkColor(dc);
    int x0 = 0, y0 = 0;
    if (centre) {
        x0 = (client.right - pixels->width) / 2;
        y0 = (client.bottom - pixels->height) / 2;
    }
    for (int y = 0; y < pixels->height; ++y)
        for (int x = 0; x < pixels->width; ++x) {
            const uint32_t argb = pixels->argb[static_cast<size_t>(y) * pixels->width + x];
            const unsigned a = argb >> 24;
            if (a == 0) continue;
            auto mix = [a](unsigned over, unsigned under) { return (over * a + under * (255 - a) + 127) / 255; };
            const COLORREF c = RGB(mix((argb >> 16) & 0xFF, GetRValue(back)), mix((argb >> 8) & 0xFF, GetGValue(back)),
                                   mix(argb & 0xFF, GetBValue(back)));
            FillSolidRect(dc, RECT{x0 + x, y0 + y, x0 + x + 1, y0 + y + 1}, c);
        }
}

void FitToIcon(HWND window, HICON icon) {
    if (GetWindowLongW(window, GWL_STYLE) & SS_CENTERIMAGE) return;
    const IconPixels* pixels = IconImage(icon, GetSystemMetrics(SM_CXICON));
    if (!pixels) return;
    SetWindowPos(window, nullptr, 0, 0, pixels->width, pixels->height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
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
    if (kind == SS_ICON) {
        if (s->icon) DrawIcon(dc, s->icon, client, (style & SS_CENTERIMAGE) != 0);
    } else if (kind == SS_BITMAP) {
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
        if (style & SS_EDITCONTROL) format |= DT_EDITCONTROL;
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
            const DWORD kind = Kind(window);
            if (s && (kind == SS_BITMAP || kind == SS_ICON) && create && create->lpszName) {
                LPCWSTR name = create->lpszName;
                // A template's ordinal text reaches us as an integer resource name.
                if (!IS_INTRESOURCE(name) && name[0] == 0xFFFF) name = MAKEINTRESOURCEW(name[1]);
                if (IS_INTRESOURCE(name) || name[0]) {
                    if (kind == SS_BITMAP) {
                        if (HBITMAP image = LoadBitmapW(create->hInstance, name)) SetImage(window, s, image, true);
                    } else if (HICON icon = LoadIconW(create->hInstance, name)) {
                        s->icon = icon;
                        FitToIcon(window, icon);
                    }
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
        case STM_SETICON:
        case STM_GETICON:
            if (!s) return 0;
            if (message == STM_SETICON) {
                HICON previous = s->icon;
                s->icon = reinterpret_cast<HICON>(wParam);
                if (s->icon) FitToIcon(window, s->icon);
                InvalidateRect(window, nullptr, TRUE);
                return reinterpret_cast<LRESULT>(previous);
            }
            return reinterpret_cast<LRESULT>(s->icon);
        case STM_SETIMAGE: {
            if (s && wParam == IMAGE_ICON) return SendMessageW(window, STM_SETICON, static_cast<WPARAM>(lParam), 0);
            if (!s || wParam != IMAGE_BITMAP) return 0;
            HBITMAP previous = s->ownsImage ? nullptr : s->image;
            SetImage(window, s, reinterpret_cast<HBITMAP>(lParam), false);
            return reinterpret_cast<LRESULT>(previous);
        }
        case STM_GETIMAGE:
            if (!s) return 0;
            if (wParam == IMAGE_ICON) return reinterpret_cast<LRESULT>(s->icon);
            return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(s->image) : 0;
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
