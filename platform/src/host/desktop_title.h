// The desktop window's title, in UTF-8, whatever the locale the reader runs in.
//
// SDL sets an X window's title through the locale's conversions: under the C locale (a
// program started by a service, a test) a Hebrew title comes out as mangled bytes in WM_NAME
// and leaves _NET_WM_NAME as it was. On X11 both are set here as UTF8_STRING, which window
// managers and task bars read.
#pragma once

#include <SDL.h>

#include <string>

namespace device {

void SetDesktopWindowTitle(SDL_Window* window, const std::string& utf8);

}  // namespace device
