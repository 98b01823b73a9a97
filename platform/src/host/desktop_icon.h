// The program's icon on the desktop window: the EWMH _NET_WM_ICON property, with every size
// the icon holds, so that the task bar and the window switcher each take the one they draw.
#pragma once

#include <SDL.h>

#include <vector>

namespace device {

// On the program's thread: the images of the main window's class icon as the property holds
// them (width, height, then that many ARGB pixels, for each size). Empty without an icon.
std::vector<unsigned long> MainWindowIconProperty();

// Sets the property on the desktop window; nothing off X11 or for an empty property.
void SetDesktopWindowIcon(SDL_Window* window, const std::vector<unsigned long>& property);

}  // namespace device
