// What the reader does for the keys a desktop reader answers beyond the handheld's: the text
// size stepped through the Choose Font dialog's sizes, and full screen switched while it runs.
// Each choice is kept for the next start in a value of its own, so that the settings the
// handheld wrote read as they always did.
#pragma once

#include "device/types.h"

// The device's default reading size: what a font size of 0 gives (a 16-pixel cell).
constexpr int DefaultTextCell = 16;

// The size after `size` (0: the default) one step larger (+1) or smaller (-1) through the
// Choose Font dialog's sizes; `size` itself when there is none further that way.
int NextTextSize(int size, int direction);
// +1 or -1 a step, 0 back to the default size; applied as the Choose Font dialog's OK applies
// a size, the words at the top of the page kept there.
void StepTextSize(HWND window, int direction);
// Full-screen mode on or off: the task bar hidden or shown, the main window over the whole
// screen or the work area.
void ToggleFullScreen(HWND window);

// Read at start-up, before the full-screen switch is used: a choice made with the key wins over
// the publisher-wide FullScreen switch. Written at shutdown, for what changed in this run.
void LoadDesktopChoices();
void SaveDesktopChoices();
