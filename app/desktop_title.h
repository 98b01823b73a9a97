// The desktop window's title: the lesson on the page and its number ("5/33"), so that the
// desktop's window list says where the reader is. The device's task bar keeps the main
// window's own title, by which a second copy also finds the first.
#pragma once

#include "device/types.h"

// Gives the desktop the title of the lesson shown now, when that lesson changed since.
void UpdateDesktopTitle(HWND window);
