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
