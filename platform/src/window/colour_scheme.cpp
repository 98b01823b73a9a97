#include "internal/colour_scheme.h"

#include "internal/gdi_internal.h"
#include "internal/window_internal.h"
#include "window/wm.h"

#include <vector>

namespace device {
namespace {

// Night colours keep the day scheme's relations: text stands out from what it is on by at
// least 4.5 to 1 in contrast (the accent's text by 7), faces are lighter than backgrounds,
// and the caption blue stays the one accent.
constexpr SchemeColours Day = {
    {
        RGB(200, 200, 200),  // COLOR_SCROLLBAR
        RGB(255, 255, 255),  // COLOR_BACKGROUND
        RGB(0, 51, 153),     // COLOR_ACTIVECAPTION
        RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
        RGB(255, 255, 255),  // COLOR_MENU
        RGB(255, 255, 255),  // COLOR_WINDOW
        RGB(0, 0, 0),        // COLOR_WINDOWFRAME
        RGB(0, 0, 0),        // COLOR_MENUTEXT
        RGB(0, 0, 0),        // COLOR_WINDOWTEXT
        RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
        RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
        RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
        RGB(128, 128, 128),  // COLOR_APPWORKSPACE
        RGB(0, 0, 128),      // COLOR_HIGHLIGHT
        RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
        RGB(192, 192, 192),  // COLOR_BTNFACE
        RGB(128, 128, 128),  // COLOR_BTNSHADOW
        RGB(128, 128, 128),  // COLOR_GRAYTEXT
        RGB(0, 0, 0),        // COLOR_BTNTEXT
        RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
        RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
        RGB(0, 0, 0),        // COLOR_3DDKSHADOW
        RGB(224, 224, 224),  // COLOR_3DLIGHT
        RGB(0, 0, 0),        // COLOR_INFOTEXT
        RGB(255, 255, 225),  // COLOR_INFOBK
        RGB(255, 255, 255),  // COLOR_STATIC
        RGB(0, 0, 0),        // COLOR_STATICTEXT
    },
    RGB(255, 255, 255), RGB(0, 0, 0), RGB(140, 140, 140), RGB(222, 222, 222), RGB(178, 178, 178),
    RGB(72, 72, 72), RGB(255, 255, 255), RGB(160, 160, 160), RGB(236, 236, 236), RGB(255, 255, 225),
};

constexpr SchemeColours Night = {
    {
        RGB(52, 52, 58),     // COLOR_SCROLLBAR
        RGB(26, 26, 30),     // COLOR_BACKGROUND
        RGB(36, 72, 140),    // COLOR_ACTIVECAPTION
        RGB(72, 72, 78),     // COLOR_INACTIVECAPTION
        RGB(26, 26, 30),     // COLOR_MENU
        RGB(26, 26, 30),     // COLOR_WINDOW
        RGB(150, 150, 158),  // COLOR_WINDOWFRAME
        RGB(228, 228, 228),  // COLOR_MENUTEXT
        RGB(228, 228, 228),  // COLOR_WINDOWTEXT
        RGB(245, 245, 245),  // COLOR_CAPTIONTEXT
        RGB(80, 80, 86),     // COLOR_ACTIVEBORDER
        RGB(80, 80, 86),     // COLOR_INACTIVEBORDER
        RGB(44, 44, 50),     // COLOR_APPWORKSPACE
        RGB(36, 72, 140),    // COLOR_HIGHLIGHT
        RGB(245, 245, 245),  // COLOR_HIGHLIGHTTEXT
        RGB(66, 66, 72),     // COLOR_BTNFACE
        RGB(20, 20, 24),     // COLOR_BTNSHADOW
        RGB(150, 150, 150),  // COLOR_GRAYTEXT
        RGB(228, 228, 228),  // COLOR_BTNTEXT
        RGB(205, 205, 205),  // COLOR_INACTIVECAPTIONTEXT
        RGB(110, 110, 118),  // COLOR_BTNHIGHLIGHT
        RGB(8, 8, 10),       // COLOR_3DDKSHADOW
        RGB(88, 88, 96),     // COLOR_3DLIGHT
        RGB(228, 228, 228),  // COLOR_INFOTEXT
        RGB(58, 56, 40),     // COLOR_INFOBK
        RGB(26, 26, 30),     // COLOR_STATIC
        RGB(228, 228, 228),  // COLOR_STATICTEXT
    },
    RGB(26, 26, 30), RGB(228, 228, 228), RGB(150, 150, 150), RGB(66, 66, 72), RGB(100, 100, 108),
    RGB(150, 150, 158), RGB(110, 110, 118), RGB(20, 20, 24), RGB(44, 44, 50), RGB(58, 56, 40),
};

bool night = false;
uint32_t generation = 0;

}  // namespace

const SchemeColours& CurrentScheme() { return night ? Night : Day; }
bool NightScheme() { return night; }
uint32_t SchemeGeneration() { return generation; }

void SetNightScheme(bool on) {
    if (on == night) return;
    night = on;
    ++generation;
    SystemColoursChanged();
    for (HWND h : std::vector<HWND>(wm::S().topLevels)) {
        if (!IsWindow(h)) continue;
        SendMessageW(h, WM_SYSCOLORCHANGE, 0, 0);
        SendMessageW(h, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
        RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

}  // namespace device
