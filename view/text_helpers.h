// The four operations through which stored text is measured and put on the screen.
//
// Each converts its bytes through the one shared ConversionBuffer, so it inherits the
// buffer's base override as the caller set it: callers that handle letter-code text set
// the override to the display base around the call.
#pragma once

#include "device/types.h"

// In: at most *count bytes and a width limit. Out: how many of them fit, and their width.
// Measures in stored order whatever the Reverse option says.
void MeasureFit(HDC dc, const BYTE* bytes, int* width, int* count);
// The same, also handing out the cumulative extents of the fitted characters (extents[i] is
// the width of the first i + 1), valid until the next measurement.
void MeasureFitExtents(HDC dc, const BYTE* bytes, int* width, int* count, const int** extents);
// The same from the run's other end, for a stored letter-code run, whose reading order starts
// at its end: out, how many of its last bytes fit, and their width. Returns the index of the
// first byte that fits (the count in when none does).
int MeasureFitEnd(HDC dc, const BYTE* bytes, int* width, int* count);

// Draws count bytes centred in the box; callers pass the run's measured width as w, so the
// text starts at x. The box background takes the dc's background colour.
void DrawTextBox(HDC dc, const BYTE* bytes, int count, int x, int y, int w, int h);

void DrawColouredTextBox(HDC dc, const BYTE* bytes, int count, int x, int y, int w, int h,
                         COLORREF textColour, COLORREF backgroundColour);

void FillViewRect(HDC dc, int left, int top, int width, int height, int stockObject);
