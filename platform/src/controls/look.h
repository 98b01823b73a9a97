// The look shared by the device's dialogs, controls, menus, bars and message boxes.
//
// One palette and a handful of drawing helpers, so that every element agrees on its colours,
// borders and spacing: white backgrounds, the caption blue as the one accent (captions,
// selections, highlighted menu items), grey faces with a 1-pixel dark border for anything that
// can be pressed, and a dotted 1-pixel rectangle for the keyboard focus. Everything is drawn in
// logical pixels; text and round symbols come from the interface font so they stay sharp when
// the host enlarges the screen.
#pragma once

#include "device/gdi.h"
#include "device/user.h"

#include <string>

namespace device::look {

// Colours, of the device's colour scheme in force (internal/colour_scheme.h).
COLORREF Window();       // backgrounds of dialogs, edits, lists and menus
COLORREF Text();
COLORREF GrayText();     // disabled text and glyphs
COLORREF Accent();       // caption band, selection, highlighted item
COLORREF AccentText();   // text on the accent
COLORREF Face();         // buttons and bars
COLORREF FacePressed();
COLORREF Border();       // the dark 1-pixel border of pressable things
COLORREF Light();        // the upper-left bevel line of a face
COLORREF Shadow();       // the lower-right bevel line, separators
COLORREF Track();        // a scroll bar's track
COLORREF TipBack();      // tooltips

// Sizes, in logical pixels.
constexpr int CaptionHeight = 20;    // as the window manager lays it out (SM_CYCAPTION)
constexpr int BarHeight = 26;        // menu bar, command bar, task bar
constexpr int Gap = 4;               // between neighbouring elements
constexpr int SmallGap = 2;

// The interface font, or `font` when it is a live font object. A control whose font was
// deleted behind its back keeps drawing with the interface font.
HFONT UsableFont(HFONT font);
int FontHeight(HDC dc);  // tmHeight of the font selected in dc

// A 1-pixel rectangle outline.
void Frame(HDC dc, const RECT& r, COLORREF colour);
// A pressable face: dark border, bevel inside it (reversed when pressed), face colour inside.
void ButtonFace(HDC dc, const RECT& r, bool pressed, bool thickBorder = false);
// The keyboard focus: a dotted 1-pixel rectangle.
void FocusRect(HDC dc, const RECT& r, COLORREF colour);

enum class Arrow { Up, Down, Left, Right };
// A filled triangle centred in r, `size` pixels along its base (odd sizes look best).
void DrawArrow(HDC dc, const RECT& r, Arrow direction, int size, COLORREF colour);
// A check mark centred in r.
void DrawCheck(HDC dc, const RECT& r, COLORREF colour);
// A cross centred in r, `size` pixels across, 2 pixels thick.
void DrawCross(HDC dc, const RECT& r, int size, COLORREF colour);

// Text drawn transparently in a colour with the given DrawTextW format, font chosen by the
// caller. Returns what DrawTextW returns.
int DrawLabel(HDC dc, const std::u16string& text, RECT r, UINT format, COLORREF colour);
// One symbol character of the interface face at a pixel height, centred in r on its ink.
void DrawSymbol(HDC dc, char16_t symbol, int pixelHeight, bool bold, const RECT& r, COLORREF colour);

// Text of a resource or window label without its '&' markers ("&&" stays "&"), and the
// mnemonic letter that follows the first lone '&' (0 when none).
std::u16string WithoutPrefix(const std::u16string& text);
char16_t Mnemonic(const std::u16string& text);
char16_t FoldCase(char16_t c);  // case folding for comparisons: ASCII and Latin-1 letters

RECT Inset(const RECT& r, int dx, int dy);
bool Contains(const RECT& r, POINT p);
bool Empty(const RECT& r);

}  // namespace device::look
