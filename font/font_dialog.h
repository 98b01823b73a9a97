// The Choose Font dialog: family, size and the letter mapping (display base), with a
// preview of the 27 letters. It edits the caller's font settings only on OK.
#pragma once

#include "device/types.h"

struct LOGFONTW;
struct TEXTMETRICW;

INT_PTR FontDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int AddFontFamily(const LOGFONTW* font, const TEXTMETRICW* metrics);
void ShowPreviewLetters(HWND dialog, int base);
void ApplyFontChoice(HWND dialog, int flags);
void FreeFontFamilyList();

// The sizes the size list always offers, in its order.
constexpr int FontDialogSizes[] = {10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 32, 52, 72};

constexpr int FontChoiceCommit = 1;
constexpr int FontChoiceHebrewRule = 2;

struct FontFamilyEntry {
    FontFamilyEntry* next;
    WCHAR faceName[32];
    BYTE charSet;
    BYTE blockStart;
};
constexpr int FontFamilyBlock = 25;
// The families gathered by the last enumeration, in enumeration order.
extern FontFamilyEntry* g_fontFamilyList;
