#include "controls/look.h"

#include "internal/colour_scheme.h"
#include "internal/gdi_internal.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace device::look {

COLORREF Window() { return CurrentScheme().window; }
COLORREF Text() { return CurrentScheme().text; }
COLORREF GrayText() { return CurrentScheme().grayText; }
COLORREF Accent() { return GetSysColor(COLOR_ACTIVECAPTION); }
COLORREF AccentText() { return GetSysColor(COLOR_CAPTIONTEXT); }
COLORREF Face() { return CurrentScheme().face; }
COLORREF FacePressed() { return CurrentScheme().facePressed; }
COLORREF Border() { return CurrentScheme().border; }
COLORREF Light() { return CurrentScheme().light; }
COLORREF Shadow() { return CurrentScheme().shadow; }
COLORREF Track() { return CurrentScheme().track; }
COLORREF TipBack() { return CurrentScheme().tipBack; }

HFONT UsableFont(HFONT font) {
    if (font && GetObjectType(font) == OBJ_FONT) return font;
    return InterfaceFont(false);
}

int FontHeight(HDC dc) {
    TEXTMETRICW tm{};
    if (!GetTextMetricsW(dc, &tm)) return 13;
    return tm.tmHeight;
}

RECT Inset(const RECT& r, int dx, int dy) {
    RECT out{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
    if (out.right < out.left) out.right = out.left;
    if (out.bottom < out.top) out.bottom = out.top;
    return out;
}

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

void Frame(HDC dc, const RECT& r, COLORREF colour) {
    if (Empty(r)) return;
    FillSolidRect(dc, RECT{r.left, r.top, r.right, r.top + 1}, colour);
    FillSolidRect(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, colour);
    FillSolidRect(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, colour);
    FillSolidRect(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, colour);
}

void ButtonFace(HDC dc, const RECT& r, bool pressed, bool thickBorder) {
    if (Empty(r)) return;
    Frame(dc, r, Border());
    RECT inner = Inset(r, 1, 1);
    if (thickBorder) {
        Frame(dc, inner, Border());
        inner = Inset(inner, 1, 1);
    }
    if (Empty(inner)) return;
    FillSolidRect(dc, inner, pressed ? FacePressed() : Face());
    if (pressed) {
        FillSolidRect(dc, RECT{inner.left, inner.top, inner.right, inner.top + 1}, Shadow());
        FillSolidRect(dc, RECT{inner.left, inner.top, inner.left + 1, inner.bottom}, Shadow());
    } else {
        FillSolidRect(dc, RECT{inner.left, inner.top, inner.right - 1, inner.top + 1}, Light());
        FillSolidRect(dc, RECT{inner.left, inner.top, inner.left + 1, inner.bottom - 1}, Light());
        FillSolidRect(dc, RECT{inner.left, inner.bottom - 1, inner.right, inner.bottom}, Shadow());
        FillSolidRect(dc, RECT{inner.right - 1, inner.top, inner.right, inner.bottom}, Shadow());
    }
}

void FocusRect(HDC dc, const RECT& r, COLORREF colour) {
    if (Empty(r)) return;
    // Every other pixel, the phase kept continuous round the corners.
    int phase = 0;
    auto dot = [&](int x, int y) {
        if ((phase++ & 1) == 0) FillSolidRect(dc, RECT{x, y, x + 1, y + 1}, colour);
    };
    for (int x = r.left; x < r.right; ++x) dot(x, r.top);
    for (int y = r.top + 1; y < r.bottom; ++y) dot(r.right - 1, y);
    for (int x = r.right - 2; x >= r.left; --x) dot(x, r.bottom - 1);
    for (int y = r.bottom - 2; y > r.top; --y) dot(r.left, y);
}

void DrawArrow(HDC dc, const RECT& r, Arrow direction, int size, COLORREF colour) {
    const int half = (size + 1) / 2;  // rows of the triangle
    const int cx = r.left + (r.right - r.left) / 2;
    const int cy = r.top + (r.bottom - r.top) / 2;
    for (int i = 0; i < half; ++i) {
        const int extent = 2 * i + 1 <= size ? i : half - 1;
        switch (direction) {
            case Arrow::Up: {
                const int y = cy - half / 2 + i;
                FillSolidRect(dc, RECT{cx - extent, y, cx + extent + 1, y + 1}, colour);
                break;
            }
            case Arrow::Down: {
                const int y = cy + half / 2 - i;
                FillSolidRect(dc, RECT{cx - extent, y, cx + extent + 1, y + 1}, colour);
                break;
            }
            case Arrow::Left: {
                const int x = cx - half / 2 + i;
                FillSolidRect(dc, RECT{x, cy - extent, x + 1, cy + extent + 1}, colour);
                break;
            }
            case Arrow::Right: {
                const int x = cx + half / 2 - i;
                FillSolidRect(dc, RECT{x, cy - extent, x + 1, cy + extent + 1}, colour);
                break;
            }
        }
    }
}

void DrawCheck(HDC dc, const RECT& r, COLORREF colour) {
    // A 7 x 7 tick, two pixels thick: down-right for three steps, then up-right.
    const int x0 = r.left + (r.right - r.left - 7) / 2;
    const int y0 = r.top + (r.bottom - r.top - 7) / 2;
    static const int rise[7] = {2, 3, 4, 3, 2, 1, 0};
    for (int i = 0; i < 7; ++i) {
        const int y = y0 + rise[i] + 2;
        FillSolidRect(dc, RECT{x0 + i, y, x0 + i + 1, y + 3}, colour);
    }
}

void DrawCross(HDC dc, const RECT& r, int size, COLORREF colour) {
    const int x0 = r.left + (r.right - r.left - size) / 2;
    const int y0 = r.top + (r.bottom - r.top - size) / 2;
    for (int i = 0; i < size; ++i) {
        const int w = i + 2 <= size ? 2 : 1;
        FillSolidRect(dc, RECT{x0 + i, y0 + i, x0 + i + w, y0 + i + 1}, colour);
        FillSolidRect(dc, RECT{x0 + size - i - w, y0 + i, x0 + size - i, y0 + i + 1}, colour);
    }
}

int DrawLabel(HDC dc, const std::u16string& text, RECT r, UINT format, COLORREF colour) {
    SetTextColor(dc, colour);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const int result = DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &r, format);
    SetBkMode(dc, oldMode);
    return result;
}

namespace {

struct SymbolInk {
    HFONT font = nullptr;
    RECT ink{0, 0, 0, 0};  // relative to the glyph cell's top-left corner
};

// Where a symbol's ink lies in its cell, found once by drawing it on a small bitmap.
const SymbolInk& SymbolFor(char16_t symbol, int pixelHeight, bool bold) {
    static std::map<std::tuple<char16_t, int, bool>, SymbolInk> cache;
    auto key = std::make_tuple(symbol, pixelHeight, bold);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    SymbolInk entry;
    LOGFONTW lf{};
    lf.lfHeight = -pixelHeight;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    entry.font = CreateFontIndirectW(&lf);
    HDC memory = CreateCompatibleDC(nullptr);
    const int side = pixelHeight * 3;
    HBITMAP canvas = CreateBitmap(side, side, 1, 32, nullptr);
    HGDIOBJ oldBitmap = SelectObject(memory, canvas);
    HGDIOBJ oldFont = SelectObject(memory, entry.font ? static_cast<HGDIOBJ>(entry.font) : InterfaceFont(bold));
    FillSolidRect(memory, RECT{0, 0, side, side}, RGB(255, 255, 255));
    SetTextColor(memory, RGB(0, 0, 0));
    SetBkMode(memory, TRANSPARENT);
    const WCHAR text[2] = {symbol, 0};
    ExtTextOutW(memory, pixelHeight, pixelHeight / 2, 0, nullptr, text, 1, nullptr);
    RECT ink{side, side, 0, 0};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const COLORREF c = GetPixel(memory, x, y);
            if (c == CLR_INVALID || GetRValue(c) > 160) continue;
            ink.left = std::min<LONG>(ink.left, x);
            ink.top = std::min<LONG>(ink.top, y);
            ink.right = std::max<LONG>(ink.right, x + 1);
            ink.bottom = std::max<LONG>(ink.bottom, y + 1);
        }
    if (ink.right <= ink.left) ink = RECT{pixelHeight, pixelHeight / 2, pixelHeight, pixelHeight / 2};
    entry.ink = RECT{ink.left - pixelHeight, ink.top - pixelHeight / 2, ink.right - pixelHeight, ink.bottom - pixelHeight / 2};
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(canvas);
    DeleteDC(memory);
    return cache.emplace(key, entry).first->second;
}

}  // namespace

void DrawSymbol(HDC dc, char16_t symbol, int pixelHeight, bool bold, const RECT& r, COLORREF colour) {
    const SymbolInk& s = SymbolFor(symbol, pixelHeight, bold);
    const int inkW = s.ink.right - s.ink.left, inkH = s.ink.bottom - s.ink.top;
    const int x = r.left + (r.right - r.left - inkW) / 2 - s.ink.left;
    const int y = r.top + (r.bottom - r.top - inkH) / 2 - s.ink.top;
    HGDIOBJ old = SelectObject(dc, s.font ? static_cast<HGDIOBJ>(s.font) : InterfaceFont(bold));
    SetTextColor(dc, colour);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const WCHAR text[2] = {symbol, 0};
    ExtTextOutW(dc, x, y, 0, nullptr, text, 1, nullptr);
    SetBkMode(dc, oldMode);
    SelectObject(dc, old);
}

std::u16string WithoutPrefix(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out.push_back(u'&');
                ++i;
            }
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

char16_t Mnemonic(const std::u16string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return FoldCase(text[i + 1]);
    }
    return 0;
}

char16_t FoldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    return c;
}

}  // namespace device::look
