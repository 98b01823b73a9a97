// The search dialog: a pattern box filled from an on-screen Hebrew keyboard (or the desktop
// keyboard), confirmed into the stored pattern and searched at once.
#pragma once

#include "device/types.h"

INT_PTR SearchDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// 0 when a key was hit and its letter inserted; 1 when the tap missed the keys.
int KeyboardHitTest(HWND dialog, int x, int y);
void InsertKeyLetter(HWND dialog, int position);
// Converts the box's text (visual order) into AppState's searchString.
void PatternFromText(const WCHAR* text);

// The keyboard bitmap: 154 x 95, keys 17 x 25, three rows of nine and a space bar.
constexpr int KeyboardWidth = 154;
constexpr int KeyboardHeight = 95;
constexpr int KeyWidth = 17;
constexpr int KeyHeight = 25;
// Letter code of keyboard position 1..27 (0 is the space).
BYTE KeyLetterCode(int position);
