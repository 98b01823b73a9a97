#include "view_fixture.h"
#include "drawn_run.h"
#include "view/text_helpers.h"
#include "view/title_card.h"

#include <ostream>

namespace {

const COLORREF White = RGB(255, 255, 255);
const COLORREF Black = RGB(0, 0, 0);
const COLORREF Blue = RGB(0, 0, 255);
const COLORREF Yellow = RGB(255, 255, 0);
const COLORREF Red = RGB(255, 0, 0);
const COLORREF Navy = RGB(0, 0, 128);

// Test font at size 12: cells 6 wide and 12 high, ink from x to x+4 and from y+1 to y+8.
bool InkAt(HDC dc, int cellX, int cellY, COLORREF colour) { return GetPixel(dc, cellX + 1, cellY + 3) == colour; }

TEST_F(ViewTest, HighlightPaintsExactlyItsBytes) {
    MakeView(0, 0, 120, 100);
    ASSERT_EQ(Layout({{0x01, 0, "abcdefghij"}}), LayoutDone);
    view->highlightStart = 2 + 3;
    view->highlightEnd = 2 + 5;
    EXPECT_EQ(DrawReadingView(view, true), 0);
    for (int cell = 0; cell < 10; ++cell) {
        SCOPED_TRACE(cell);
        const bool lit = cell == 3 || cell == 4;
        EXPECT_EQ(GetPixel(dc, cell * 6, 0), lit ? Yellow : White);
        EXPECT_TRUE(InkAt(dc, cell * 6, 0, lit ? Blue : Black));
    }
}

TEST_F(ViewTest, HighlightTouchingOnlyTheEndOfALinePaintsNothing) {
    MakeView(0, 0, 30, 100);  // five cells a line: "abcde" then "fghij"
    ASSERT_EQ(Layout({{0x01, 0, "abcdefghij"}}), LayoutDone);
    view->highlightStart = 2 + 5;
    view->highlightEnd = 2 + 6;
    DrawReadingView(view, true);
    for (int cell = 0; cell < 5; ++cell) EXPECT_EQ(GetPixel(dc, cell * 6, 0), White) << cell;
    EXPECT_EQ(GetPixel(dc, 0, 12), Yellow);
    EXPECT_EQ(GetPixel(dc, 6, 12), White);
}

TEST_F(ViewTest, PartlyFittingLastLineIsNotDrawnNorCounted) {
    MakeView(0, 0, 60, 30);
    ASSERT_EQ(Layout({{0x01, 0, "aaaaaaaaaabbbbbbbbbbcccccccccc"}}), LayoutDone);
    ASSERT_EQ(view->lineCount, 3);
    DrawReadingView(view, true);
    EXPECT_EQ(view->drawnCount, 2);
    EXPECT_TRUE(InkAt(dc, 0, 12, Black));
    EXPECT_TRUE(InkAt(dc, 0, 24, White));
}

TEST_F(ViewTest, TopLineInABlankSlotStartsOneLineLower) {
    MakeView(0, 0, 60, 100);
    ASSERT_EQ(Layout({{0xB1, 0, "aa"}, {0xB1, 0, "bb"}}), LayoutDone);
    view->topLine = 1;  // the blank slot after the first paragraph
    DrawReadingView(view, true);
    EXPECT_TRUE(InkAt(dc, 48, 0, White));
    EXPECT_TRUE(InkAt(dc, 48, 12, Black));
    EXPECT_EQ(view->drawnCount, 1);
}

TEST_F(ViewTest, TopLineBeyondTheTextComesBackToTheLastPage) {
    MakeView(0, 0, 60, 24);
    ASSERT_EQ(Layout(std::vector<TestRecord>(6, TestRecord{0x31, 0, "aa"})), LayoutDone);
    view->topLine = 40;
    DrawReadingView(view, true);
    EXPECT_EQ(view->topLine, view->maxTopLine);
}

TEST_F(ViewTest, ClearFalsePaintsOnlyTheTextBoxes) {
    MakeView(0, 0, 60, 100);
    ASSERT_EQ(Layout({{0x01, 0, "aa"}}), LayoutDone);
    RECT all{0, 0, 60, 100};
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    FillRect(dc, &all, grey);
    DeleteObject(grey);
    DrawReadingView(view, false);
    EXPECT_EQ(GetPixel(dc, 0, 0), White);              // inside the text box
    EXPECT_EQ(GetPixel(dc, 20, 0), RGB(128, 128, 128));  // right of it
    EXPECT_EQ(GetPixel(dc, 0, 50), RGB(128, 128, 128));
}

TEST_F(ViewTest, HangingWordStandsRightAlignedInItsColumn) {
    MakeView(0, 0, 60, 100);
    // Small font: cells 4 wide, column 6; the line "aaaa" ends at the column's left edge.
    ASSERT_EQ(Layout({{0xB2, 0x40, Stored("1 aaaa")}}), LayoutDone);
    const LineRecord& line = view->lines[0];
    ASSERT_EQ(line.hangWidth, 6);
    ASSERT_EQ(line.x, 60 - 6 - 16);
    DrawReadingView(view, true);
    // The one-character word "1" is 4 wide: it stands at 60 - 4 = 56, in navy.
    EXPECT_EQ(GetPixel(dc, 56 + 1, 3), Navy);
    EXPECT_EQ(GetPixel(dc, 54, 3), White);
    EXPECT_EQ(GetPixel(dc, 38 + 1, 3), Navy);
}

// A mark wider than half the view stays cut to its widened column; a letter-code mark keeps
// its stored end, where its reading order starts. On a real face, whose "1" and "." differ.
TEST_F(ViewTest, ACutLetterCodeMarkKeepsItsReadingOrderBeginning) {
    const char16_t face[] = u"Miriam Mono CLM";
    std::memcpy(g_app.fontSettings.faceName, face, sizeof face);
    MakeView(0, 0, 24, 100);
    ASSERT_EQ(Layout({{0xB2, 0x40, Stored("10. aaaa")}}), LayoutDone);  // stored ".01 ..."
    const LineRecord line = view->lines[0];
    ASSERT_EQ(line.hangWidth, 12) << "widened to half the view";
    DrawReadingView(view, true);
    // What the column should show: the last bytes of the stored mark that fit, right-aligned.
    auto drawn = [&](const char* bytes) {
        const std::vector<COLORREF> column = DrawnRun(g_app.fontSettings, line.flags & StyleFontKey, true, bytes,
                                                      line.hangWidth, line.height, line.hangWidth, Navy, White);
        int differing = 0;
        for (int y = 0; y < line.height; ++y)
            for (int x = 0; x < line.hangWidth; ++x)
                differing += column[y * line.hangWidth + x] != GetPixel(dc, line.x + line.width + x, y);
        return differing;
    };
    int width = line.hangWidth, count = 3;
    MeasureFit(dc, reinterpret_cast<const BYTE*>(".01"), &width, &count);
    ASSERT_EQ(count, 2) << "two of the mark's three characters fit";
    EXPECT_EQ(drawn("01"), 0) << "the column shows the mark's end";
    EXPECT_GT(drawn(".0"), 0) << "not its stored beginning";
}

TEST_F(ViewTest, LetterCodeHangingWordIsHighlightedWheneverItsLineIs) {
    MakeView(0, 0, 60, 100);
    ASSERT_EQ(Layout({{0xB2, 0x40, Stored("1 aaaa")}}), LayoutDone);
    view->highlightStart = 2;  // the first stored byte: a letter of the slice, not the word
    view->highlightEnd = 3;
    DrawReadingView(view, true);
    EXPECT_EQ(GetPixel(dc, 56, 0), Yellow);
    EXPECT_EQ(GetPixel(dc, 38, 0), Yellow);
    EXPECT_EQ(GetPixel(dc, 42, 0), White);
}

TEST_F(ViewTest, RulesAreOnePixelLinesAcrossTheirLength) {
    MakeView(0, 0, 200, 100);
    ASSERT_EQ(Layout({{0x01, 0, "a"}, {0xC7, 160, ""}}), LayoutDone);
    DrawReadingView(view, true);
    const int y = 12 + 6;
    EXPECT_EQ(GetPixel(dc, 20, y), Black);
    EXPECT_EQ(GetPixel(dc, 179, y), Black);
    EXPECT_EQ(GetPixel(dc, 19, y), White);
    EXPECT_EQ(GetPixel(dc, 180, y), White);
    EXPECT_EQ(GetPixel(dc, 100, y - 1), White);
    EXPECT_EQ(GetPixel(dc, 100, y + 1), White);
}

TEST_F(ViewTest, TitleCardStandsTwoPixelsAboveTheBottom) {
    MakeView(0, 0, 240, 200);
    ASSERT_EQ(Layout({{0xDC, 0, "abcd"}, {0xD2, 0, "efgh"}, {0xB1, 0, "ijkl"}}), LayoutDone);
    DrawReadingView(view, true);
    DrawTitleCard(view);
    // Caption 16 wide in the 9-pixel small font: card 16 + 18 + 8 = 42 wide, 10 + 9 high.
    EXPECT_EQ(GetPixel(dc, 99, 179), Red);
    EXPECT_EQ(GetPixel(dc, 140, 197), Red);
    EXPECT_EQ(GetPixel(dc, 100, 180), Red);
    EXPECT_EQ(GetPixel(dc, 101, 181), White);
    EXPECT_EQ(GetPixel(dc, 102, 182), Blue);
    EXPECT_EQ(GetPixel(dc, 103, 183), Blue);
    EXPECT_EQ(GetPixel(dc, 104, 184), Yellow);
    EXPECT_EQ(GetPixel(dc, 98, 179), White);
    EXPECT_EQ(GetPixel(dc, 141, 198), White);
    EXPECT_EQ(GetPixel(dc, 112 + 1, 186), Red);  // caption ink, centred on the inner 32 pixels
}

// A hit on the last line of a page that cannot scroll higher would lie under the card: the
// card then stands at the top of the view, 2 pixels below it; a hit elsewhere leaves it below.
TEST_F(ViewTest, TitleCardMovesToTheTopWhenTheHitLiesUnderIt) {
    struct Case {
        const char* what;
        uint16_t start, end;  // the highlight
        int cardTop;
        int hitX, hitY;  // a pixel of the hit's yellow band
    } cases[] = {
        {"a hit on the last line, under the card", 16, 20, 2, 216, 48},
        {"a hit on the title, above it", 2, 6, 60 - 2 - 19, 106, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyReadingView(view);
        view = nullptr;
        // Title 15 + 15, lead 9 + 9, body 12: the page of 60 holds all of it.
        MakeView(0, 0, 240, 60);
        ASSERT_EQ(Layout({{0xDC, 0, "abcd"}, {0xD2, 0, "efgh"}, {0xB1, 0, "ijkl"}}), LayoutDone);
        view->highlightStart = c.start;
        view->highlightEnd = c.end;
        DrawReadingView(view, true);
        DrawTitleCard(view);
        EXPECT_EQ(GetPixel(dc, 99, c.cardTop), Red);
        EXPECT_EQ(GetPixel(dc, 101, c.cardTop + 2), White);
        EXPECT_EQ(GetPixel(dc, 103, c.cardTop + 4), Blue);
        EXPECT_EQ(GetPixel(dc, 99, c.cardTop + 18), Red) << "one caption row";
        EXPECT_EQ(GetPixel(dc, 99, c.cardTop - 1), White);
        EXPECT_EQ(GetPixel(dc, c.hitX, c.hitY), Yellow) << "the hit stays in sight";
    }
}

// A caption wider than the card keeps its beginning in reading order (a letter-code title's
// stored end) and stays inside the frames. Stored "aa aa aa aa aa" then 14 b's: what the
// reader reads first is the run of b's, with no space in it.
TEST_F(ViewTest, ATooWideCaptionKeepsItsBeginningInsideTheFrames) {
    MakeView(0, 0, 60, 200);
    ASSERT_EQ(Layout({{0xDC, 0, "aa aa aa aa aabbbbbbbbbbbbbb"}, {0xB1, 0, "ijkl"}}), LayoutDone);
    DrawReadingView(view, true);
    DrawTitleCard(view);
    // The card is as wide as the view: the inner 50 pixels hold 12 cells of 4, from x = 6.
    const int y = 198 - 19 + 5 + 2;  // the caption row's ink
    const COLORREF frames[] = {Red, Red, White, Blue, Blue};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(GetPixel(dc, i, y), frames[i]) << "left frame " << i;
        EXPECT_EQ(GetPixel(dc, 59 - i, y), frames[i]) << "right frame " << i;
    }
    for (int cell = 0; cell < 12; ++cell) EXPECT_EQ(GetPixel(dc, 6 + 4 * cell + 1, y), Red) << "cell " << cell;
    EXPECT_EQ(GetPixel(dc, 5, y), Yellow);
    EXPECT_EQ(GetPixel(dc, 54, y), Yellow);
}

TEST(TitleCard, FindsTitleAndSubtitleOnlyInTheirPlaces) {
    BYTE* both = BuildLesson({{0xDC, 0, "ab"}, {0xD1, 0, "cde"}});
    BYTE* subtitleFirst = BuildLesson({{0xC1, 0, "xyz"}, {0xB1, 0, "q"}});
    BYTE* neither = BuildLesson({{0xD2, 0, "ab"}, {0xD1, 0, "cd"}});
    TitleInfo title, subtitle;
    FindTitles(both, &title, &subtitle);
    EXPECT_EQ(title.length, 2);
    EXPECT_EQ(subtitle.length, 3);
    EXPECT_EQ(subtitle.style, 0xD1);
    FindTitles(subtitleFirst, &title, &subtitle);
    EXPECT_EQ(title.length, 0);
    EXPECT_EQ(subtitle.length, 3);
    FindTitles(neither, &title, &subtitle);
    EXPECT_EQ(title.length + subtitle.length, 0);
    std::free(both);
    std::free(subtitleFirst);
    std::free(neither);
}

TEST_F(ViewTest, ScrollingClampsAtBothEnds) {
    MakeView(0, 0, 60, 24);
    ASSERT_EQ(Layout(std::vector<TestRecord>(6, TestRecord{0x31, 0, "aa"})), LayoutDone);
    ASSERT_EQ(view->maxTopLine, 4);
    EXPECT_EQ(ScrollReadingView(view, -3, 1, true), 1) << "already at the top: nothing to draw";
    EXPECT_EQ(view->topLine, 0);
    view->topLine = 3;
    EXPECT_EQ(ScrollReadingView(view, 2, 0, true), 3) << "a move that starts below the last page stops on it";
    EXPECT_EQ(view->topLine, 4);
    EXPECT_EQ(ScrollReadingView(view, 1, 0, true), 1) << "no further down once the last page is reached";
    EXPECT_EQ(view->topLine, 4);
    view->topLine = 6;  // as a stored position may leave it: past the last page
    EXPECT_EQ(ScrollReadingView(view, 1, 0, true), 3) << "a move down from there shows the last page";
    EXPECT_EQ(view->topLine, 4);
    EXPECT_EQ(ScrollReadingView(view, -1, 0, true), 3);
    EXPECT_EQ(view->topLine, 3) << "up still moves one line";
    view->topLine = 0;
    ScrollReadingView(view, 100, 0, true);
    EXPECT_EQ(view->topLine, 4) << "beyond the text: the last page";
    EXPECT_EQ(ScrollReadingView(nullptr, 1, 1, true), -1);
}

struct TapCase {
    const char* what;
    uint32_t flags;
    int x, y;
    int expectedTopLine;  // from topLine 20 with a drawnCount of 12
    int result;
};

// Names the case by the fault it guards in test listings.
void PrintTo(const TapCase& c, std::ostream* os) { *os << c.what; }


class TapTable : public ViewTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TapTable, PagesByZoneAndStep) {
    const TapCase& c = GetParam();
    MakeView(20, 20, 100, 100);
    ASSERT_EQ(Layout(std::vector<TestRecord>(80, TestRecord{0x31, 0, "aa"})), LayoutDone);
    g_app.gutter = 10;
    g_app.flags = c.flags;
    view->topLine = 20;
    view->drawnCount = 12;
    EXPECT_EQ(TapPage(nullptr, view, c.x, c.y, 0), c.result);
    EXPECT_EQ(view->topLine, c.expectedTopLine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TapTable,
    ::testing::Values(TapCase{"lower half pages forward a page less one line", FlagsDefault, 70, 100, 31, 1},
                      TapCase{"upper half pages back", FlagsDefault, 70, 30, 9, 1},
                      TapCase{"the gutter left of the view counts", FlagsDefault, 15, 100, 31, 1},
                      TapCase{"the gutter above the view counts", FlagsDefault, 70, 15, 9, 1},
                      TapCase{"below the view does not", FlagsDefault, 70, 125, 20, 0},
                      TapCase{"tap step 4 moves half a page", (FlagsDefault & ~FlagTapStepMask) | 0x04000000u,
                              70, 100, 26, 1},
                      TapCase{"left and right halves when bit 28 is clear", FlagsDefault & ~FlagTapZonesVertical,
                              30, 30, 9, 1},
                      TapCase{"tap paging off", FlagsDefault & ~FlagTapPaging, 70, 100, 20, 0}));

TEST_F(ViewTest, MeasuringIgnoresReverseAndRestoresTheFlags) {
    MakeView(0, 0, 60, 100);
    const HFONT old = SelectStyleFont(view, 1);
    const BYTE run[] = "(ab) cd";
    for (uint32_t flags : {static_cast<uint32_t>(FlagsDefault), FlagsDefault | FlagReverse}) {
        g_app.flags = flags;
        int width = 30, count = 7;
        MeasureFit(dc, run, &width, &count);
        EXPECT_EQ(count, 5);
        EXPECT_EQ(width, 30);
        EXPECT_EQ(g_app.flags, flags);
        width = 5;
        count = 7;
        MeasureFit(dc, run, &width, &count);
        EXPECT_EQ(count, 0) << "narrower than the first character";
        EXPECT_EQ(width, 0);
    }
    SelectObject(dc, old);
}

TEST_F(ViewTest, ColouredBoxLeavesTheColoursAsItFoundThem) {
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkColor(dc, RGB(4, 5, 6));
    const BYTE run[] = "ab";
    DrawColouredTextBox(dc, run, 2, 0, 0, 12, 12, Blue, Yellow);
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(GetBkColor(dc), RGB(4, 5, 6));
}

TEST_F(ViewTest, FillViewRectPaintsUpToButNotIncludingRightAndBottom) {
    FillViewRect(dc, 10, 10, 5, 5, BLACK_BRUSH);
    EXPECT_EQ(GetPixel(dc, 10, 10), Black);
    EXPECT_EQ(GetPixel(dc, 14, 14), Black);
    EXPECT_EQ(GetPixel(dc, 15, 14), White);
    EXPECT_EQ(GetPixel(dc, 14, 15), White);
}

}  // namespace
