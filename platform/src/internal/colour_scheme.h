// The device's two colour schemes: day (dark text on white, as the handheld showed it) and
// night (light text on a dark background). Every colour the device's own windows draw with —
// the system colours and the look of dialogs, controls, menus, bars and message boxes — comes
// from the scheme in force. Programs switch it with SystemParametersInfoW(SPI_SETHIGHCONTRAST)
// (night is the device's high-contrast scheme, named "Night") and read it back with
// SPI_GETHIGHCONTRAST.
#pragma once

#include "device/types.h"

#include <cstdint>

namespace device {

struct SchemeColours {
    COLORREF system[27];  // GetSysColor, COLOR_SCROLLBAR .. COLOR_STATICTEXT
    COLORREF window, text, grayText, face, facePressed, border, light, shadow, track, tipBack;
};

const SchemeColours& CurrentScheme();
bool NightScheme();
// Counts the switches, so that what was drawn once in the scheme's colours (the bars' images)
// knows when to draw itself again.
uint32_t SchemeGeneration();

// Switches the scheme: the system colour brushes take the new colours, every top-level window
// gets WM_SYSCOLORCHANGE and WM_SETTINGCHANGE (SPI_SETHIGHCONTRAST), and everything is
// repainted. Before any window exists (the host's --night) it only sets the scheme.
void SetNightScheme(bool night);
// Gives the system colour brushes already handed out the scheme's colours.
void SystemColoursChanged();

}  // namespace device
