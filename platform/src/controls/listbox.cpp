// The list box: one selection, sorted or not, with its own vertical scroll bar.
//
// LBS_SORT keeps the items in case-insensitive order. LB_SELECTSTRING and LB_FINDSTRING match
// a prefix without regard to case, starting after the given index and wrapping round; the
// program's own selections send nothing, the user's send LBN_SELCHANGE with LBS_NOTIFY.
// Without LBS_NOINTEGRALHEIGHT the list shrinks to show only whole items.
#include "controls/controls_internal.h"
#include "controls/look.h"
#include "internal/gdi_internal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#ifndef LB_SETITEMHEIGHT
#define LB_SETITEMHEIGHT 0x01A0
#endif

namespace device::controls {
namespace {

struct Item {
    std::u16string text;
    LPARAM data = 0;
};

struct ListState {
    std::vector<Item> items;
    int selection = -1;
    int caret = 0;  // the item the keyboard focus rectangle marks
    int top = 0;
    int itemHeight = 0;  // set by LB_SETITEMHEIGHT; 0: from the font
    int fontItemHeight = 0;  // measured from the font, 0 until needed
    HFONT font = nullptr;
    bool focused = false;
    bool tracking = false;
};

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }

int Compare(const std::u16string& a, const std::u16string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = look::FoldCase(a[i]), y = look::FoldCase(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

bool StartsWith(const std::u16string& text, const std::u16string& prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (look::FoldCase(text[i]) != look::FoldCase(prefix[i])) return false;
    return true;
}

int ItemHeight(HWND window, ListState* s) {
    if (s->itemHeight > 0) return s->itemHeight;
    if (s->fontItemHeight == 0) {
        HDC dc = GetDC(window);
        HGDIOBJ old = SelectObject(dc, look::UsableFont(s->font));
        s->fontItemHeight = std::max(look::FontHeight(dc) + 3, 1);
        SelectObject(dc, old);
        ReleaseDC(window, dc);
    }
    return s->fontItemHeight;
}

int Visible(HWND window, ListState* s) {
    RECT client;
    GetClientRect(window, &client);
    return std::max(1, static_cast<int>(client.bottom) / ItemHeight(window, s));
}

int Count(ListState* s) { return static_cast<int>(s->items.size()); }

int MaxTop(HWND window, ListState* s) { return std::max(0, Count(s) - Visible(window, s)); }

void UpdateScrollBar(HWND window, ListState* s) {
    if (!(StyleOf(window) & WS_VSCROLL)) return;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = std::max(0, Count(s) - 1);
    info.nPage = static_cast<UINT>(Visible(window, s));
    info.nPos = s->top;
    SetScrollInfo(window, SB_VERT, &info, TRUE);
}

void SetTop(HWND window, ListState* s, int top) {
    top = std::clamp(top, 0, MaxTop(window, s));
    if (top == s->top) return;
    s->top = top;
    InvalidateRect(window, nullptr, TRUE);
    UpdateScrollBar(window, s);
}

void Reveal(HWND window, ListState* s, int index) {
    if (index < 0 || index >= Count(s)) return;
    const int visible = Visible(window, s);
    if (index < s->top) SetTop(window, s, index);
    else if (index >= s->top + visible) SetTop(window, s, index - visible + 1);
}

void Changed(HWND window, ListState* s) {
    s->top = std::clamp(s->top, 0, MaxTop(window, s));
    InvalidateRect(window, nullptr, TRUE);
    UpdateScrollBar(window, s);
}

// Selects an item (or none with -1); true when the selection changed.
bool Select(HWND window, ListState* s, int index) {
    if (index >= Count(s)) index = -1;
    if (index >= 0) s->caret = index;
    if (index == s->selection) {
        Reveal(window, s, index);
        return false;
    }
    s->selection = index;
    InvalidateRect(window, nullptr, FALSE);
    Reveal(window, s, index);
    return true;
}

void UserSelect(HWND window, ListState* s, int index) {
    if (Count(s) == 0) return;
    index = std::clamp(index, 0, Count(s) - 1);
    if (Select(window, s, index) && (StyleOf(window) & LBS_NOTIFY)) Notify(window, LBN_SELCHANGE);
}

int Find(ListState* s, int after, const std::u16string& text, bool exact) {
    const int n = Count(s);
    if (n == 0) return LB_ERR;
    int start = (after < 0 || after >= n) ? 0 : after + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        const bool match = exact ? Compare(s->items[i].text, text) == 0 : StartsWith(s->items[i].text, text);
        if (match) return i;
    }
    return LB_ERR;
}

int Insert(HWND window, ListState* s, int at, const std::u16string& text) {
    Item item;
    item.text = text;
    if (at < 0 || at > Count(s)) at = Count(s);
    s->items.insert(s->items.begin() + at, std::move(item));
    if (s->selection >= at) ++s->selection;
    if (s->caret >= at && Count(s) > 1) ++s->caret;
    Changed(window, s);
    return at;
}

int SortedPosition(ListState* s, const std::u16string& text) {
    int at = Count(s);
    while (at > 0 && Compare(s->items[at - 1].text, text) > 0) --at;
    return at;
}

int IndexAt(HWND window, ListState* s, int y) {
    const int h = ItemHeight(window, s);
    if (y < 0) return s->top - 1;
    return s->top + y / h;
}

void Paint(HWND window, ListState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!dc) return;
    RECT client;
    GetClientRect(window, &client);
    HBRUSH brush = ControlColours(window, dc, WM_CTLCOLORLISTBOX);
    const COLORREF textColour = IsWindowEnabled(window) ? GetTextColor(dc) : look::GrayText();
    FillRect(dc, &client, brush);
    HGDIOBJ old = SelectObject(dc, look::UsableFont(s->font));
    const int h = ItemHeight(window, s);
    const int textHeight = look::FontHeight(dc);
    for (int i = s->top, y = 0; i < Count(s) && y < client.bottom; ++i, y += h) {
        RECT row{0, y, client.right, y + h};
        const bool selected = i == s->selection;
        if (selected) FillSolidRect(dc, row, look::Accent());
        RECT text{row.left + 3, y + (h - textHeight) / 2, row.right - 2, y + (h - textHeight) / 2 + textHeight};
        look::DrawLabel(dc, s->items[i].text, text, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX,
                        selected ? look::AccentText() : textColour);
        if (s->focused && i == s->caret) look::FocusRect(dc, row, selected ? look::AccentText() : look::Text());
    }
    if (s->focused && Count(s) == 0) look::FocusRect(dc, RECT{0, 0, client.right, h}, look::Text());
    SelectObject(dc, old);
    EndPaint(window, &ps);
}

void OnKey(HWND window, ListState* s, WPARAM key) {
    const int n = Count(s);
    if (n == 0) return;
    const int from = s->selection >= 0 ? s->selection : s->caret;
    const int page = std::max(1, Visible(window, s) - 1);
    switch (key) {
        case VK_UP: UserSelect(window, s, s->selection < 0 ? from : from - 1); break;
        case VK_DOWN: UserSelect(window, s, s->selection < 0 ? from : from + 1); break;
        case VK_PRIOR: UserSelect(window, s, from - page); break;
        case VK_NEXT: UserSelect(window, s, from + page); break;
        case VK_HOME: UserSelect(window, s, 0); break;
        case VK_END: UserSelect(window, s, n - 1); break;
        default: break;
    }
}

void OnScroll(HWND window, ListState* s, WPARAM wParam) {
    const int page = std::max(1, Visible(window, s) - 1);
    switch (LOWORD(wParam)) {
        case SB_LINEUP: SetTop(window, s, s->top - 1); break;
        case SB_LINEDOWN: SetTop(window, s, s->top + 1); break;
        case SB_PAGEUP: SetTop(window, s, s->top - page); break;
        case SB_PAGEDOWN: SetTop(window, s, s->top + page); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: SetTop(window, s, static_cast<short>(HIWORD(wParam))); break;
        case SB_TOP: SetTop(window, s, 0); break;
        case SB_BOTTOM: SetTop(window, s, MaxTop(window, s)); break;
        default: break;
    }
}

// Without LBS_NOINTEGRALHEIGHT the client area holds whole items only.
void Integral(HWND window, ListState* s, WINDOWPOS* pos) {
    if ((StyleOf(window) & LBS_NOINTEGRALHEIGHT) || (pos->flags & SWP_NOSIZE)) return;
    RECT windowRect, client;
    GetWindowRect(window, &windowRect);
    GetClientRect(window, &client);
    const int frame = (windowRect.bottom - windowRect.top) - client.bottom;
    const int h = ItemHeight(window, s);
    const int clientHeight = pos->cy - frame;
    if (clientHeight <= h) return;
    pos->cy = frame + (clientHeight / h) * h;
}

std::u16string TextFrom(LPARAM lParam) {
    auto* text = reinterpret_cast<LPCWSTR>(lParam);
    return text ? std::u16string(text) : std::u16string();
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ListState* s = StateOf<ListState>(window);
    if (!s && message != WM_NCCREATE) return DefWindowProcW(window, message, wParam, lParam);
    const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    switch (message) {
        case WM_NCCREATE:
            SetState(window, new ListState);
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_NCDESTROY:
            delete s;
            SetState<ListState>(window, nullptr);
            return 0;
        case WM_CREATE:
            if (!(StyleOf(window) & LBS_NOINTEGRALHEIGHT)) {
                RECT r;
                GetWindowRect(window, &r);
                SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            UpdateScrollBar(window, s);
            return 0;
        case WM_PAINT: Paint(window, s); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_SIZE: Changed(window, s); return 0;
        case WM_WINDOWPOSCHANGING:
            if (lParam) Integral(window, s, reinterpret_cast<WINDOWPOS*>(lParam));
            return 0;
        case WM_SETFONT:
            s->font = reinterpret_cast<HFONT>(wParam);
            s->fontItemHeight = 0;
            Changed(window, s);
            if (!LOWORD(lParam)) ValidateRect(window, nullptr);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
        case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;
        case WM_SETFOCUS:
            s->focused = true;
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_KILLFOCUS:
            s->focused = false;
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (GetFocus() != window) SetFocus(window);
            if (!(s = StateOf<ListState>(window))) return 0;
            s->tracking = true;
            const int at = IndexAt(window, s, GET_Y_LPARAM(lParam));
            if (at >= 0 && at < Count(s)) UserSelect(window, s, at);
            if (message == WM_LBUTTONDBLCLK && (StyleOf(window) & LBS_NOTIFY) && at >= 0 && at < Count(s))
                Notify(window, LBN_DBLCLK);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (s->tracking && (wParam & MK_LBUTTON) && Count(s) > 0) {
                const int at = IndexAt(window, s, GET_Y_LPARAM(lParam));
                UserSelect(window, s, std::clamp(at, 0, Count(s) - 1));
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED: s->tracking = false; return 0;
        case WM_KEYDOWN: OnKey(window, s, wParam); return 0;
        case WM_CHAR: {
            if (wParam < 0x20) return 0;
            const std::u16string prefix(1, static_cast<char16_t>(wParam));
            const int at = Find(s, s->selection >= 0 ? s->selection : -1, prefix, false);
            if (at != LB_ERR) UserSelect(window, s, at);
            return 0;
        }
        case WM_VSCROLL: OnScroll(window, s, wParam); return 0;

        case LB_ADDSTRING: {
            const std::u16string text = TextFrom(lParam);
            const int at = (StyleOf(window) & LBS_SORT) ? SortedPosition(s, text) : Count(s);
            return Insert(window, s, at, text);
        }
        case LB_INSERTSTRING:
            if (index > Count(s)) return LB_ERR;
            return Insert(window, s, index, TextFrom(lParam));
        case LB_DELETESTRING: {
            if (index < 0 || index >= Count(s)) return LB_ERR;
            s->items.erase(s->items.begin() + index);
            if (s->selection == index) s->selection = -1;
            else if (s->selection > index) --s->selection;
            if (s->caret >= Count(s)) s->caret = std::max(0, Count(s) - 1);
            Changed(window, s);
            return Count(s);
        }
        case LB_RESETCONTENT:
            s->items.clear();
            s->selection = -1;
            s->caret = 0;
            s->top = 0;
            Changed(window, s);
            return 0;
        case LB_GETCOUNT: return Count(s);
        case LB_GETCURSEL: return s->selection;
        case LB_SETCURSEL:
            if (index < -1 || index >= Count(s)) return LB_ERR;
            Select(window, s, index);
            return index == -1 ? LB_ERR : index;
        case LB_GETSEL: return index >= 0 && index < Count(s) ? (index == s->selection ? 1 : 0) : LB_ERR;
        case LB_SETSEL: return LB_ERR;  // multiple selection is not offered
        case LB_GETTEXT: {
            if (index < 0 || index >= Count(s) || !lParam) return LB_ERR;
            const std::u16string& text = s->items[index].text;
            auto* out = reinterpret_cast<LPWSTR>(lParam);
            std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
            out[text.size()] = 0;
            return static_cast<LRESULT>(text.size());
        }
        case LB_GETTEXTLEN:
            if (index < 0 || index >= Count(s)) return LB_ERR;
            return static_cast<LRESULT>(s->items[index].text.size());
        case LB_SELECTSTRING: {
            const int at = Find(s, index, TextFrom(lParam), false);
            if (at == LB_ERR) return LB_ERR;
            Select(window, s, at);
            return at;
        }
        case LB_FINDSTRING: return Find(s, index, TextFrom(lParam), false);
        case LB_FINDSTRINGEXACT: return Find(s, index, TextFrom(lParam), true);
        case LB_GETTOPINDEX: return s->top;
        case LB_SETTOPINDEX:
            if (index < 0 || index >= std::max(1, Count(s))) return LB_ERR;
            SetTop(window, s, index);
            return 0;
        case LB_GETITEMHEIGHT: return ItemHeight(window, s);
        case LB_SETITEMHEIGHT:
            if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255) return LB_ERR;
            s->itemHeight = LOWORD(lParam);
            Changed(window, s);
            return 0;
        case LB_GETITEMDATA:
            if (index < 0 || index >= Count(s)) return LB_ERR;
            return s->items[index].data;
        case LB_SETITEMDATA:
            if (index < 0 || index >= Count(s)) return LB_ERR;
            s->items[index].data = lParam;
            return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace device::controls
