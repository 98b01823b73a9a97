#include "view/text_helpers.h"

#include "app/app_state.h"
#include "book/letter_code.h"
#include "device/gdi.h"

namespace {

// Length of a converted run: the conversion stops early at a 0 byte.
int ConvertedLength(const WCHAR* units, int count) {
    int n = 0;
    while (n < count && units[n] != 0) ++n;
    return n;
}

// Largest run worth converting for one measurement: GetTextExtentExPointW's fit depends only
// on the prefix, so measuring a prefix that is known to overflow gives the same answer as
// measuring the whole rest of a long paragraph, without converting all of it.
int ProbeLength(HDC dc, int width) {
    TEXTMETRICW tm;
    int narrowest = 1;
    if (GetTextMetricsW(dc, &tm) && tm.tmAveCharWidth > 0) narrowest = tm.tmAveCharWidth / 4 + 1;
    return width / narrowest + 16;
}

}  // namespace

void MeasureFit(HDC dc, const BYTE* bytes, int* width, int* count) {
    const uint32_t savedFlags = g_app.flags;
    g_app.flags &= ~FlagReverse;

    const int limit = *width > 0 ? *width : 0;
    int probe = ProbeLength(dc, limit);
    for (;;) {
        const int n = probe < *count ? probe : *count;
        const WCHAR* units = ConvertLetterCode(bytes, &g_conversionBuffer, n);
        if (!units) break;  // no memory: nothing measured, count and width left as they were
        const int length = ConvertedLength(units, n);
        int fit = 0;
        SIZE extent{0, 0};
        GetTextExtentExPointW(dc, units, length, limit, &fit, nullptr, &extent);
        if (fit == length && length == probe && probe < *count) {
            probe *= 2;  // everything probed fits: the line may hold more
            continue;
        }
        SIZE fitted{0, 0};
        int fitAgain = 0;
        if (fit > 0) GetTextExtentExPointW(dc, units, fit, limit, &fitAgain, nullptr, &fitted);
        *count = fit;
        *width = fitted.cx;
        break;
    }
    g_app.flags = savedFlags;
}

void DrawTextBox(HDC dc, const BYTE* bytes, int count, int x, int y, int w, int h) {
    const WCHAR* units = ConvertLetterCode(bytes, &g_conversionBuffer, count);
    if (!units) return;
    RECT box{x, y, x + w, y + h};
    DrawTextW(dc, units, ConvertedLength(units, count), &box,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void DrawColouredTextBox(HDC dc, const BYTE* bytes, int count, int x, int y, int w, int h,
                         COLORREF textColour, COLORREF backgroundColour) {
    const COLORREF oldText = SetTextColor(dc, textColour);
    const COLORREF oldBackground = SetBkColor(dc, backgroundColour);
    DrawTextBox(dc, bytes, count, x, y, w, h);
    SetBkColor(dc, oldBackground);
    SetTextColor(dc, oldText);
}

void FillViewRect(HDC dc, int left, int top, int width, int height, int stockObject) {
    RECT rect{left, top, left + width, top + height};
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(stockObject)));
}
