// The one bar of the main window (the Pocket PC menu bar at the bottom, or a command bar at
// the top on older systems) and the set-up shared by the full-screen dialogs.
#pragma once

#include "device/types.h"

void CreateBars();
void InitDialogFullScreen(HWND dialog, DWORD flags);

constexpr DWORD FullScreenDialogFlags = 30;  // size to the screen, input panel down, no menu bar
