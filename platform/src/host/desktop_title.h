// The desktop window's title, in UTF-8, whatever the locale the reader runs in.
//
// SDL sets an X window's title through the locale's conversions: under the C locale (a
// program started by a service, a test) a Hebrew title comes out as mangled bytes in WM_NAME,
// leaves _NET_WM_NAME as it was, and leaks the failed conversion's text. On X11 the title is
// set here instead, as UTF8_STRING, which window managers and task bars read; elsewhere SDL
// sets it.
#pragma once

#include <SDL.h>

#include <string>

namespace device {

void SetDesktopWindowTitle(SDL_Window* window, const std::string& utf8);

}  // namespace device
