// The device's test font: its documented metrics and ink, measuring, and text drawing on it.
#include "gdi_fixture.h"

#include <cstdlib>
#include <vector>

namespace {

struct MetricsCase {
    LONG height;
    LONG weight;
    int cell;      // tmHeight
    int ascent;
    int advance;
};

class TestFontMetrics : public MemoryDcTest, public ::testing::WithParamInterface<MetricsCase> {};

TEST_P(TestFontMetrics, FollowTheDocumentedFormulas) {
    const MetricsCase c = GetParam();
    UseFont(u"DeviceTest", c.height, c.weight);
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_EQ(tm.tmHeight, c.cell);
    EXPECT_EQ(tm.tmAscent, c.ascent);
    EXPECT_EQ(tm.tmDescent, c.cell - c.ascent);
    EXPECT_EQ(tm.tmInternalLeading, 0);
    EXPECT_EQ(tm.tmExternalLeading, 0);
    EXPECT_EQ(tm.tmAveCharWidth, c.advance);
    EXPECT_EQ(tm.tmMaxCharWidth, c.advance);
    SIZE size;
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"a \x05D0\xFFFD!", 5, &size));
    EXPECT_EQ(size.cx, 5 * c.advance);
    EXPECT_EQ(size.cy, c.cell);
}

INSTANTIATE_TEST_SUITE_P(Heights, TestFontMetrics,
                         ::testing::Values(MetricsCase{12, FW_NORMAL, 12, 9, 6},   // cell height
                                           MetricsCase{-12, FW_NORMAL, 12, 9, 6},  // character height: the same
                                           MetricsCase{0, FW_NORMAL, 16, 12, 8},   // the default size: a 16-pixel cell
                                           MetricsCase{9, FW_NORMAL, 9, 7, 4},     // odd: H/4 and H/2 round down
                                           MetricsCase{15, FW_BOLD, 15, 12, 7},    // bold changes nothing
                                           MetricsCase{-20, FW_BOLD, 20, 15, 10}));

TEST_F(MemoryDcTest, TestFontFaceNameIgnoresCase) {
    UseFont(u"devicetest", 16);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    EXPECT_EQ(tm.tmAveCharWidth, 8);
    EXPECT_EQ(tm.tmHeight, 16);
}

// Where the documented ink of "ab c" at (10, 5) lies at size 12: cells 6 wide, ink x..x+4 and
// y+1..y+8; the space has none.
COLORREF ExpectedInk(int x, int y, COLORREF ink, COLORREF background) {
    if (y < 6 || y > 13) return background;
    for (int cell : {0, 1, 3})
        if (x >= 10 + cell * 6 && x <= 10 + cell * 6 + 4) return ink;
    return background;
}

TEST_F(MemoryDcTest, TransparentTextInksExactlyTheDocumentedPixels) {
    UseFont(u"DeviceTest", 12);
    SetTextColor(dc, Red);
    SetBkMode(dc, TRANSPARENT);
    ASSERT_TRUE(ExtTextOutW(dc, 10, 5, 0, nullptr, u"ab c", 4, nullptr));
    ExpectPixels([](int x, int y) { return ExpectedInk(x, y, Red, White); });
}

TEST_F(MemoryDcTest, OpaqueTextFillsItsCellWithTheBackground) {
    UseFont(u"DeviceTest", 12);
    SetTextColor(dc, Blue);
    SetBkColor(dc, Yellow);
    ASSERT_EQ(GetBkMode(dc), OPAQUE);  // the default
    ExtTextOutW(dc, 10, 5, 0, nullptr, u"ab c", 4, nullptr);
    ExpectPixels([](int x, int y) {
        const bool inCell = x >= 10 && x < 10 + 24 && y >= 5 && y < 5 + 12;
        return inCell ? ExpectedInk(x, y, Blue, Yellow) : White;
    });
}

TEST_F(MemoryDcTest, HebrewTextIsDrawnInTheOrderGiven) {
    UseFont(u"DeviceTest", 12);
    SetBkMode(dc, TRANSPARENT);
    // Alef, a space, bet: as given, left to right, with no reordering.
    ExtTextOutW(dc, 10, 5, 0, nullptr, u"\x05D0 \x05D1", 3, nullptr);
    for (int x = 10; x < 28; ++x) {
        SCOPED_TRACE(x);
        const bool ink = (x >= 10 && x <= 14) || (x >= 22 && x <= 26);
        EXPECT_EQ(GetPixel(dc, x, 9), ink ? Black : White);
    }
}

TEST_F(MemoryDcTest, EtoOpaqueFillsTheRectangleAndEtoClippedKeepsTextInside) {
    UseFont(u"DeviceTest", 12);
    SetBkColor(dc, Yellow);
    SetBkMode(dc, TRANSPARENT);
    RECT box{12, 0, 20, 30};
    ExtTextOutW(dc, 10, 5, ETO_OPAQUE | ETO_CLIPPED, &box, u"abc", 3, nullptr);
    ExpectPixels([](int x, int y) {
        if (x < 12 || x >= 20 || y >= 30) return White;
        const bool ink = y >= 6 && y <= 13 && ((x >= 10 && x <= 14) || (x >= 16 && x <= 20));
        return ink ? Black : Yellow;
    });
}

TEST_F(MemoryDcTest, ExtTextOutTakesTheAdvancesItIsGiven) {
    UseFont(u"DeviceTest", 12);
    SetBkMode(dc, TRANSPARENT);
    const int advances[] = {10, 6};
    ExtTextOutW(dc, 0, 0, 0, nullptr, u"ab", 2, advances);
    EXPECT_EQ(GetPixel(dc, 4, 4), Black);
    EXPECT_EQ(GetPixel(dc, 6, 4), White);  // a plain run would have put "b" here
    EXPECT_EQ(GetPixel(dc, 10, 4), Black);
}

// ---------------------------------------------------------------------------------------------
// Measuring

struct FitCase {
    const char* fault;
    int count;
    int maxExtent;
    int fit;
};

class TestFontFit : public MemoryDcTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(TestFontFit, CountsTheCharactersWithinTheExtent) {
    const FitCase c = GetParam();
    UseFont(u"DeviceTest", 12);
    const WCHAR text[] = u"\x05E9\x05DC\x05D5\x05DD \x05E2\x05D5\x05DC\x05DD";
    int fit = -1;
    std::vector<int> extents(10, -1);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentExPointW(dc, text, c.count, c.maxExtent, &fit, extents.data(), &size));
    EXPECT_EQ(fit, c.fit);
    EXPECT_EQ(size.cx, c.count * 6);
    EXPECT_EQ(size.cy, 12);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(extents[i], i < c.fit ? (i + 1) * 6 : -1);  // only as many as fit are filled
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TestFontFit,
                         ::testing::Values(FitCase{"exact fit counts the last character", 9, 54, 9},
                                           FitCase{"one pixel short drops it", 9, 53, 8},
                                           FitCase{"narrower than one character", 9, 5, 0},
                                           FitCase{"zero width", 9, 0, 0},
                                           FitCase{"negative width", 9, -1, 0},
                                           FitCase{"wide limit stops at the count", 4, 1000, 4},
                                           FitCase{"empty run", 0, 10, 0}));

TEST_F(MemoryDcTest, ExtentsWithoutAFitCoverTheWholeRun) {
    UseFont(u"DeviceTest", 10);
    int extents[3] = {0, 0, 0};
    SIZE size;
    ASSERT_TRUE(GetTextExtentExPointW(dc, u"xyz", 3, 0, nullptr, extents, &size));
    EXPECT_EQ(extents[0], 5);
    EXPECT_EQ(extents[1], 10);
    EXPECT_EQ(extents[2], 15);
}

TEST_F(MemoryDcTest, ASurrogatePairIsOneCharacter) {
    UseFont(u"DeviceTest", 12);
    int extents[3];
    int fit = 0;
    SIZE size;
    ASSERT_TRUE(GetTextExtentExPointW(dc, u"a\xD83D\xDE00", 3, 100, &fit, extents, &size));
    EXPECT_EQ(size.cx, 12);
    EXPECT_EQ(fit, 3);
    EXPECT_EQ(extents[1], 12);
    EXPECT_EQ(extents[2], 12);
}

TEST_F(MemoryDcTest, MeasuringRefusesBadArguments) {
    SIZE size;
    EXPECT_FALSE(GetTextExtentExPointW(dc, nullptr, 3, 10, nullptr, nullptr, &size));
    EXPECT_FALSE(GetTextExtentExPointW(dc, u"abc", -1, 10, nullptr, nullptr, &size));
    EXPECT_FALSE(GetTextExtentPoint32W(reinterpret_cast<HDC>(0x1234), u"abc", 3, &size));
}

// ---------------------------------------------------------------------------------------------
// DrawTextW

struct PlaceCase {
    const char* fault;
    UINT format;
    RECT box;
    int x;  // where the text's first cell starts
    int y;
    int result;
};

class DrawTextPlacement : public MemoryDcTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(DrawTextPlacement, PutsTheTextWhereTheFormatSays) {
    const PlaceCase c = GetParam();
    UseFont(u"DeviceTest", 12);
    SetBkColor(dc, Yellow);
    RECT box = c.box;
    EXPECT_EQ(DrawTextW(dc, u"abc", 3, &box, c.format | DT_NOPREFIX), c.result);
    ExpectPixels([&](int x, int y) {
        const bool inBox = x >= c.box.left && x < c.box.right && y >= c.box.top && y < c.box.bottom;
        const bool inCell = x >= c.x && x < c.x + 18 && y >= c.y && y < c.y + 12;
        if (!inBox || !inCell) return White;
        const int cellX = (x - c.x) % 6;
        return cellX <= 4 && y - c.y >= 1 && y - c.y <= 8 ? Black : Yellow;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DrawTextPlacement,
    ::testing::Values(
        PlaceCase{"a box exactly as wide as the text starts it at the left", DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                  {20, 10, 38, 22}, 20, 10, 12},
        PlaceCase{"centring splits the room", DT_CENTER | DT_SINGLELINE, {20, 10, 60, 40}, 31, 10, 12},
        PlaceCase{"vertical centring", DT_VCENTER | DT_SINGLELINE, {20, 10, 60, 40}, 20, 19, 21},
        PlaceCase{"bottom", DT_BOTTOM | DT_SINGLELINE, {20, 10, 60, 40}, 20, 28, 30},
        PlaceCase{"right", DT_RIGHT | DT_SINGLELINE, {20, 10, 60, 40}, 42, 10, 12},
        PlaceCase{"top left", DT_LEFT | DT_TOP, {20, 10, 60, 40}, 20, 10, 12},
        PlaceCase{"text wider than the box is clipped to it", DT_LEFT | DT_SINGLELINE, {20, 10, 30, 40}, 20, 10, 12}));

TEST_F(MemoryDcTest, DrawTextCalcRectMeasuresWithoutDrawing) {
    UseFont(u"DeviceTest", 12);
    RECT box{5, 7, 100, 100};
    EXPECT_EQ(DrawTextW(dc, u"abcd", -1, &box, DT_CALCRECT | DT_SINGLELINE), 12);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.top, 7);
    EXPECT_EQ(box.right, 5 + 24);
    EXPECT_EQ(box.bottom, 7 + 12);
    ExpectPixels([](int, int) { return White; });

    RECT lines{0, 0, 100, 100};
    EXPECT_EQ(DrawTextW(dc, u"ab\r\nabcde\nc", -1, &lines, DT_CALCRECT), 36);
    EXPECT_EQ(lines.right, 30);
    EXPECT_EQ(lines.bottom, 36);
}

TEST_F(MemoryDcTest, PrefixUnderlinesTheNextCharacterAndDoubledAmpersandShowsOne) {
    UseFont(u"DeviceTest", 12);
    SetBkMode(dc, TRANSPARENT);
    RECT box{0, 0, 100, 20};
    RECT measured = box;
    DrawTextW(dc, u"a&b&&", -1, &measured, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(measured.right, 18);  // "ab&"
    DrawTextW(dc, u"a&b&&", -1, &box, DT_SINGLELINE);
    const int underline = 9;  // the row at y + ascent
    for (int x = 0; x < 20; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(GetPixel(dc, x, underline), x >= 6 && x < 12 ? Black : White);
        EXPECT_EQ(GetPixel(dc, x, 4), x % 6 <= 4 && x < 17 ? Black : White);
    }
}

TEST_F(MemoryDcTest, NoPrefixDrawsTheAmpersand) {
    UseFont(u"DeviceTest", 12);
    RECT box{0, 0, 100, 20};
    DrawTextW(dc, u"a&b", -1, &box, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(box.right, 18);
    box = RECT{0, 0, 100, 20};
    DrawTextW(dc, u"a&b", -1, &box, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(GetPixel(dc, 3, 9), White);  // no underline
}

struct WrapCase {
    const char* fault;
    const char16_t* text;
    int width;
    UINT extra;
    std::vector<int> lineWidths;
};

class DrawTextWrapping : public MemoryDcTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(DrawTextWrapping, BreaksBetweenWords) {
    const WrapCase& c = GetParam();
    UseFont(u"DeviceTest", 10);  // cells 5 wide and 10 high
    RECT box{0, 0, c.width, 0};
    const int height = DrawTextW(dc, c.text, -1, &box, DT_CALCRECT | DT_WORDBREAK | c.extra);
    EXPECT_EQ(height, static_cast<int>(c.lineWidths.size()) * 10);
    int widest = 0;
    for (int w : c.lineWidths) widest = std::max(widest, w);
    EXPECT_EQ(box.right, widest);
    // Draw it and read back where each line's ink ends.
    RECT drawBox{0, 0, c.width, Height};
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, c.text, -1, &drawBox, DT_WORDBREAK | DT_NOCLIP | c.extra);
    for (size_t line = 0; line < c.lineWidths.size(); ++line) {
        SCOPED_TRACE(line);
        int inkEnd = 0;
        for (int x = 0; x < Width; ++x)
            if (GetPixel(dc, x, static_cast<int>(line) * 10 + 3) == Black) inkEnd = x + 1;
        EXPECT_EQ(inkEnd, c.lineWidths[line] == 0 ? 0 : c.lineWidths[line] - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DrawTextWrapping,
    ::testing::Values(WrapCase{"fits on one line", u"ab cd", 100, 0, {25}},
                      WrapCase{"breaks at the last space that fits", u"ab cd ef", 30, 0, {25, 10}},
                      WrapCase{"a space at the break belongs to neither line", u"abc def", 15, 0, {15, 15}},
                      WrapCase{"a long word stays whole", u"abcdefgh ij", 20, 0, {40, 10}},
                      WrapCase{"DT_EDITCONTROL breaks a long word", u"abcdefgh", 20, DT_EDITCONTROL, {20, 20}},
                      WrapCase{"line feeds still break", u"ab\ncd", 100, 0, {10, 10}},
                      WrapCase{"an empty line keeps its height", u"ab\n\ncd", 100, 0, {10, 0, 10}}));

TEST_F(MemoryDcTest, SingleLineDoesNotBreakAtLineFeeds) {
    UseFont(u"DeviceTest", 12);
    RECT box{0, 0, 100, 100};
    EXPECT_EQ(DrawTextW(dc, u"ab\ncd", -1, &box, DT_CALCRECT | DT_SINGLELINE), 12);
    EXPECT_EQ(box.right, 30);
}

TEST_F(MemoryDcTest, EndEllipsisShortensATooWideLine) {
    UseFont(u"DeviceTest", 12);
    SetBkMode(dc, TRANSPARENT);
    RECT box{0, 0, 40, 12};
    DrawTextW(dc, u"abcdefghij", -1, &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    // Six cells fit in 40 pixels: three letters and the three dots.
    for (int cell = 0; cell < 6; ++cell) EXPECT_EQ(GetPixel(dc, cell * 6 + 2, 4), Black) << cell;
    EXPECT_EQ(GetPixel(dc, 36 + 2, 4), White);
}

TEST_F(MemoryDcTest, TabsExpandToEightAverageWidths) {
    UseFont(u"DeviceTest", 12);
    RECT box{0, 0, 200, 20};
    DrawTextW(dc, u"a\tb", -1, &box, DT_CALCRECT | DT_EXPANDTABS | DT_SINGLELINE);
    EXPECT_EQ(box.right, 48 + 6);
}

TEST_F(MemoryDcTest, DrawTextRefusesNonsense) {
    RECT box{0, 0, 10, 10};
    EXPECT_EQ(DrawTextW(dc, u"a", 1, nullptr, 0), 0);
    EXPECT_EQ(DrawTextW(dc, nullptr, 3, &box, 0), 0);
    EXPECT_EQ(DrawTextW(nullptr, u"a", 1, &box, 0), 0);
}

// ---------------------------------------------------------------------------------------------
// Scale

class TestFontAtScale : public ::testing::TestWithParam<int> {};

TEST_P(TestFontAtScale, MetricsAreLogicalAndInkIsEnlarged) {
    const int s = GetParam();
    ScaledTarget target(60, 30, s);
    target.UseFont(u"DeviceTest", 12);
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(target.dc, &tm));
    EXPECT_EQ(tm.tmHeight, 12);
    EXPECT_EQ(tm.tmAveCharWidth, 6);
    int fit = 0;
    SIZE size;
    GetTextExtentExPointW(target.dc, u"\x05D0\x05D1\x05D2", 3, 13, &fit, nullptr, &size);
    EXPECT_EQ(fit, 2);
    EXPECT_EQ(size.cx, 18);

    SetBkMode(target.dc, TRANSPARENT);
    ExtTextOutW(target.dc, 4, 2, 0, nullptr, u"\x05D0\x05D1", 2, nullptr);
    for (int y = 0; y < target.PhysicalHeight(); ++y)
        for (int x = 0; x < target.PhysicalWidth(); ++x) {
            const int lx = x / s, ly = y / s;
            const bool ink = ly >= 3 && ly <= 10 && ((lx >= 4 && lx <= 8) || (lx >= 10 && lx <= 14));
            ASSERT_EQ(target.Physical(x, y), ink ? Black : White) << x << ", " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Scales, TestFontAtScale, ::testing::Values(1, 2, 3));

// ---------------------------------------------------------------------------------------------
// Enumeration

int CALLBACK CollectTestFont(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM lParam) {
    if (std::u16string(font->lfFaceName) == u"DeviceTest") {
        auto* seen = reinterpret_cast<std::vector<int>*>(lParam);
        seen->push_back(metrics->tmCharSet);
        EXPECT_EQ(type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
    }
    return 1;
}

TEST(TestFontEnumeration, ListedOnlyWhenAsked) {
    std::vector<int> seen;
    unsetenv("DEVICE_LIST_TEST_FONT");
    EnumFontFamiliesW(nullptr, nullptr, CollectTestFont, reinterpret_cast<LPARAM>(&seen));
    EXPECT_TRUE(seen.empty());
    setenv("DEVICE_LIST_TEST_FONT", "1", 1);
    EnumFontFamiliesW(nullptr, nullptr, CollectTestFont, reinterpret_cast<LPARAM>(&seen));
    unsetenv("DEVICE_LIST_TEST_FONT");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], HEBREW_CHARSET);
}

}  // namespace
