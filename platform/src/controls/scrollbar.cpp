// Window scroll bars: state, SetScrollInfo and its relatives, drawing and stylus handling.
#include "controls/scrollbar_internal.h"

#include "controls/look.h"
#include "controls/window_data.h"
#include "device/controls.h"
#include "internal/gdi_internal.h"

#include <algorithm>

namespace device::scroll {
namespace {

struct Bar {
    Range range;
    bool known = false;         // set by the program at least once
    UINT disabled = 0;          // ESB_DISABLE_LTUP, ESB_DISABLE_RTDN (EnableScrollBar)
    Part pressed = Part::None;  // held arrow or page area, or the dragged thumb
    bool inside = false;        // the stylus is still over the held part
    bool tracking = false;
    int trackPos = 0;
    int grab = 0;               // stylus offset into the thumb when the drag began
    POINT last{0, 0};
};

struct WindowBars {
    Bar bars[2];  // SB_HORZ, SB_VERT
};

PerWindow<WindowBars>& Table() {
    static PerWindow<WindowBars> table;
    return table;
}

constexpr UINT_PTR TimerBase = 0x5C01;  // + SB_HORZ or SB_VERT

bool BarRect(HWND window, int bar, RECT* rect) {
    NonClientLayout layout;
    if (!GetNonClientLayout(window, &layout)) return false;
    *rect = bar == SB_VERT ? layout.vscroll : layout.hscroll;
    return !look::Empty(*rect);
}

DWORD StyleBit(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

Bar* BarOf(HWND window, int bar, bool create) {
    if (bar != SB_VERT && bar != SB_HORZ) return nullptr;
    if (!IsWindow(window)) return nullptr;
    WindowBars* bars = create ? &Table().Get(window) : Table().Find(window);
    return bars ? &bars->bars[bar] : nullptr;
}

// A bar the program never set starts as the platform's: 0..100 at 0.
Bar DefaultBar() { return Bar{}; }

void Send(HWND window, int bar, int code, int pos) {
    SendMessageW(window, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), 0);
}

int CodeFor(Part part) {
    switch (part) {
        case Part::ArrowBack: return SB_LINEUP;
        case Part::ArrowForward: return SB_LINEDOWN;
        case Part::PageBack: return SB_PAGEUP;
        case Part::PageForward: return SB_PAGEDOWN;
        default: return -1;
    }
}

Geometry GeometryOf(HWND window, int bar, const Bar& b) {
    RECT rect{0, 0, 0, 0};
    BarRect(window, bar, &rect);
    return Layout(rect, bar == SB_VERT, b.range, b.tracking ? b.trackPos : b.range.pos);
}

// A page area stops repeating once the thumb has come under the stylus.
bool PageStillApplies(const Geometry& g, Part part, POINT p) {
    if (part != Part::PageBack && part != Part::PageForward) return true;
    return PartAt(g, p) == part;
}

void CALLBACK RepeatTimer(HWND window, UINT, UINT_PTR id, DWORD) {
    const int bar = static_cast<int>(id - TimerBase);
    Bar* b = BarOf(window, bar, false);
    if (!b || b->pressed == Part::None || b->tracking) {
        KillTimer(window, id);
        return;
    }
    SetTimer(window, id, RepeatInterval, RepeatTimer);
    if (!b->inside) return;
    const Geometry g = GeometryOf(window, bar, *b);
    if (!PageStillApplies(g, b->pressed, b->last)) return;
    Send(window, bar, CodeFor(b->pressed), 0);
}

void Input(HWND window, int bar, UINT message, POINT point) {
    Bar* b = BarOf(window, bar, true);
    if (!b) return;
    if (!b->known) {
        *b = DefaultBar();
        b->known = true;
    }
    Geometry g = GeometryOf(window, bar, *b);
    const int along = bar == SB_VERT ? point.y : point.x;
    b->last = point;
    switch (message) {
        case WM_NCLBUTTONDOWN: {
            if (b->disabled == ESB_DISABLE_BOTH || !Scrollable(b->range)) return;
            const Part part = PartAt(g, point);
            if (part == Part::None) return;
            if (part == Part::ArrowBack && (b->disabled & ESB_DISABLE_LTUP)) return;
            if (part == Part::ArrowForward && (b->disabled & ESB_DISABLE_RTDN)) return;
            b->pressed = part;
            b->inside = true;
            if (part == Part::Thumb) {
                b->tracking = true;
                b->trackPos = b->range.pos;
                b->grab = along - (bar == SB_VERT ? g.thumb.top : g.thumb.left);
            } else {
                Send(window, bar, CodeFor(part), 0);
                if ((b = BarOf(window, bar, false))) SetTimer(window, TimerBase + bar, RepeatDelay, RepeatTimer);
            }
            InvalidateNonClient(window);
            return;
        }
        case WM_NCMOUSEMOVE: {
            if (b->pressed == Part::None) return;
            if (b->tracking) {
                const int pos = PosForThumbOffset(g, b->range, along - b->grab - g.trackStart);
                if (pos != b->trackPos) {
                    b->trackPos = pos;
                    InvalidateNonClient(window);
                    Send(window, bar, SB_THUMBTRACK, pos);
                }
                return;
            }
            const Part part = PartAt(g, point);
            const bool inside = part == b->pressed;
            if (inside != b->inside) {
                b->inside = inside;
                InvalidateNonClient(window);
            }
            return;
        }
        case WM_NCLBUTTONUP: {
            if (b->pressed == Part::None) return;
            KillTimer(window, TimerBase + bar);
            const bool tracking = b->tracking;
            const int pos = b->trackPos;
            b->pressed = Part::None;
            b->inside = false;
            b->tracking = false;
            InvalidateNonClient(window);
            if (tracking) Send(window, bar, SB_THUMBPOSITION, pos);
            if (IsWindow(window)) Send(window, bar, SB_ENDSCROLL, 0);
            return;
        }
        default: return;
    }
}

void PaintHook(HWND window, int bar, HDC dc, const RECT& rect) {
    Bar* b = BarOf(window, bar, false);
    const Bar shown = b && b->known ? *b : DefaultBar();
    const Part pressed = shown.inside || shown.tracking ? shown.pressed : Part::None;
    Paint(dc, rect, bar == SB_VERT, shown.range, shown.tracking ? shown.trackPos : shown.range.pos, pressed,
          IsWindowEnabled(window) ? shown.disabled : ESB_DISABLE_BOTH);
}

void AddStyleFor(HWND window, int bar) {
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    if (style & StyleBit(bar)) return;
    SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(style | StyleBit(bar)));
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace

void InstallHooks() {
    NonClientHooks hooks{};
    hooks.paintScrollBar = PaintHook;
    hooks.scrollBarInput = Input;
    SetNonClientHooks(hooks);
}

void Paint(HDC dc, const RECT& rect, bool vertical, const Range& range, int pos, Part pressed, UINT disabled) {
    const bool active = disabled != ESB_DISABLE_BOTH && Scrollable(range);
    const Geometry g = Layout(rect, vertical, range, pos);
    FillSolidRect(dc, rect, look::Track());
    // A hairline between the bar and what it scrolls.
    if (vertical)
        FillSolidRect(dc, RECT{rect.left, rect.top, rect.left + 1, rect.bottom}, look::Shadow());
    else
        FillSolidRect(dc, RECT{rect.left, rect.top, rect.right, rect.top + 1}, look::Shadow());
    const RECT inner = vertical ? RECT{rect.left + 1, rect.top, rect.right, rect.bottom}
                                : RECT{rect.left, rect.top + 1, rect.right, rect.bottom};

    auto clipInner = [&](RECT r) {
        r.left = std::max(r.left, inner.left);
        r.top = std::max(r.top, inner.top);
        return r;
    };
    auto arrow = [&](const RECT& r, look::Arrow direction, bool down, bool usable) {
        const RECT face = clipInner(r);
        FillSolidRect(dc, face, down ? look::FacePressed() : look::Face());
        look::DrawArrow(dc, face, direction, 7, usable ? look::Text() : look::GrayText());
    };
    arrow(g.arrowBack, vertical ? look::Arrow::Up : look::Arrow::Left, pressed == Part::ArrowBack,
          active && !(disabled & ESB_DISABLE_LTUP));
    arrow(g.arrowForward, vertical ? look::Arrow::Down : look::Arrow::Right, pressed == Part::ArrowForward,
          active && !(disabled & ESB_DISABLE_RTDN));
    // Separate the arrows from the track.
    if (vertical) {
        FillSolidRect(dc, RECT{inner.left, g.arrowBack.bottom - 1, inner.right, g.arrowBack.bottom}, look::Shadow());
        FillSolidRect(dc, RECT{inner.left, g.arrowForward.top, inner.right, g.arrowForward.top + 1}, look::Shadow());
    } else {
        FillSolidRect(dc, RECT{g.arrowBack.right - 1, inner.top, g.arrowBack.right, inner.bottom}, look::Shadow());
        FillSolidRect(dc, RECT{g.arrowForward.left, inner.top, g.arrowForward.left + 1, inner.bottom}, look::Shadow());
    }
    if (!active || g.thumbLength == 0) return;
    if (pressed == Part::PageBack || pressed == Part::PageForward) {
        RECT page = g.track;
        if (vertical) {
            if (pressed == Part::PageBack) page.bottom = g.thumb.top;
            else page.top = g.thumb.bottom;
        } else {
            if (pressed == Part::PageBack) page.right = g.thumb.left;
            else page.left = g.thumb.right;
        }
        FillSolidRect(dc, clipInner(page), look::Shadow());
    }
    RECT thumb = clipInner(g.thumb);
    FillSolidRect(dc, thumb, pressed == Part::Thumb ? look::FacePressed() : look::Face());
    look::Frame(dc, thumb, look::Border());
    // Three grip lines across the middle of a thumb long enough to hold them.
    const int length = vertical ? thumb.bottom - thumb.top : thumb.right - thumb.left;
    if (length >= 12) {
        const int mid = vertical ? (thumb.top + thumb.bottom) / 2 : (thumb.left + thumb.right) / 2;
        for (int i = -2; i <= 2; i += 2) {
            if (vertical)
                FillSolidRect(dc, RECT{thumb.left + 3, mid + i, thumb.right - 3, mid + i + 1}, look::Shadow());
            else
                FillSolidRect(dc, RECT{mid + i, thumb.top + 3, mid + i + 1, thumb.bottom - 3}, look::Shadow());
        }
    }
}

}  // namespace device::scroll

using namespace device;
using namespace device::scroll;

int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw) {
    InstallHooks();
    if (!info || (info->cbSize != sizeof(SCROLLINFO) && info->cbSize != sizeof(SCROLLINFO) - sizeof(int))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Bar* b = BarOf(window, bar, true);
    if (!b) {
        SetLastError(IsWindow(window) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!b->known) {
        *b = DefaultBar();
        b->known = true;
    }
    Range& r = b->range;
    if (info->fMask & SIF_RANGE) {
        r.min = info->nMin;
        r.max = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE) r.page = static_cast<int>(std::min<UINT>(info->nPage, 0x7FFFFFFF));
    r.page = std::min(r.page, r.max - r.min + 1);
    if (info->fMask & SIF_POS) r.pos = info->nPos;
    r.pos = Clamp(r, r.pos);
    const int pos = r.pos;
    // As on the platform, a window given something to scroll shows the bar it lacked.
    if (Scrollable(r)) AddStyleFor(window, bar);
    if (redraw) InvalidateNonClient(window);
    return pos;
}

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) {
    if (!info || !IsWindow(window) || (bar != SB_VERT && bar != SB_HORZ)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Bar* b = BarOf(window, bar, false);
    const bool hasStyle = (GetWindowLongW(window, GWL_STYLE) & StyleBit(bar)) != 0;
    if ((!b || !b->known) && !hasStyle) return FALSE;
    const Bar shown = b && b->known ? *b : DefaultBar();
    if (!(info->fMask & (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS))) return FALSE;
    if (info->fMask & SIF_RANGE) {
        info->nMin = shown.range.min;
        info->nMax = shown.range.max;
    }
    if (info->fMask & SIF_PAGE) info->nPage = static_cast<UINT>(shown.range.page);
    if (info->fMask & SIF_POS) info->nPos = shown.range.pos;
    if ((info->fMask & SIF_TRACKPOS) && info->cbSize >= sizeof(SCROLLINFO))
        info->nTrackPos = shown.tracking ? shown.trackPos : shown.range.pos;
    return TRUE;
}

int SetScrollPos(HWND window, int bar, int pos, BOOL redraw) {
    SCROLLINFO previous{};
    previous.cbSize = sizeof previous;
    previous.fMask = SIF_POS;
    const int old = GetScrollInfo(window, bar, &previous) ? previous.nPos : 0;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(window, bar, &info, redraw);
    return old;
}

int GetScrollPos(HWND window, int bar) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    return GetScrollInfo(window, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE;
    info.nMin = minPos;
    info.nMax = maxPos;
    SetScrollInfo(window, bar, &info, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, LPINT minPos, LPINT maxPos) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE;
    if (!GetScrollInfo(window, bar, &info)) {
        if (minPos) *minPos = 0;
        if (maxPos) *maxPos = 0;
        return FALSE;
    }
    if (minPos) *minPos = info.nMin;
    if (maxPos) *maxPos = info.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    InstallHooks();
    DWORD bits = 0;
    if (bar == SB_VERT || bar == SB_BOTH) bits |= WS_VSCROLL;
    if (bar == SB_HORZ || bar == SB_BOTH) bits |= WS_HSCROLL;
    if (!bits) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    const DWORD wanted = show ? (style | bits) : (style & ~bits);
    if (wanted != style) {
        SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(wanted));
        SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    return TRUE;
}

BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows) {
    InstallHooks();
    bool any = false;
    for (int which : {SB_HORZ, SB_VERT}) {
        if (bar != SB_BOTH && static_cast<int>(bar) != which) continue;
        Bar* b = BarOf(window, which, true);
        if (!b) continue;
        if (!b->known) {
            *b = DefaultBar();
            b->known = true;
        }
        b->disabled = arrows & ESB_DISABLE_BOTH;
        any = true;
    }
    if (!any) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    InvalidateNonClient(window);
    return TRUE;
}
