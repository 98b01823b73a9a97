// The non-client scroll bar of WS_VSCROLL windows: its state, and the codes its arrows, page
// areas and thumb send, as the reading view and the contents dialog use them.
#include "dialog_fixture.h"

#include "controls/scrollbar_internal.h"
#include "internal/window_internal.h"

namespace {

class ScrollBarTest : public DialogTest {
protected:
    void SetUp() override {
        // Like the book's views: the window moves its position on every code it gets.
        window.answer = [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
            if (message != WM_VSCROLL) return std::nullopt;
            codes.push_back(LOWORD(wParam));
            // HIWORD gives an unsigned 16-bit value. The cast to short brings back the sign of a
            // negative position.
            positions.push_back(static_cast<short>(HIWORD(wParam)));
            int pos = GetScrollPos(hwnd, SB_VERT);
            switch (LOWORD(wParam)) {
                case SB_LINEUP: --pos; break;
                case SB_LINEDOWN: ++pos; break;
                case SB_PAGEUP: pos -= 5; break;
                case SB_PAGEDOWN: pos += 5; break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION: pos = static_cast<short>(HIWORD(wParam)); break;
                default: return 0;
            }
            // The sum may lie outside the range, as -1 does after a line up at 0. Keeping it
            // inside is left to the scroll bar.
            SetScrollPos(hwnd, SB_VERT, pos, TRUE);
            return 0;
        };
        Make(window, WS_VISIBLE | WS_VSCROLL);
        SetRange(0, 40);
        // Measured once, after the window exists and has its range. The tests take their stylus
        // positions from it, so the window must not be moved afterwards.
        bar = Bar();
    }
    void SetRange(int min, int max, int pos = 0) {
        OnDevice([&] {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_RANGE | SIF_POS;
            info.nMin = min;
            info.nMax = max;
            info.nPos = pos;
            SetScrollInfo(window.hwnd, SB_VERT, &info, TRUE);
        });
    }
    int Pos() {
        return OnDevice([&] { return GetScrollPos(window.hwnd, SB_VERT); });
    }
    // The bar on the screen.
    RECT Bar() {
        device::NonClientLayout l{};
        RECT frame{};
        OnDevice([&] {
            device::GetNonClientLayout(window.hwnd, &l);
            GetWindowRect(window.hwnd, &frame);
        });
        // The layout counts from the window's own corner, while the stylus needs screen positions,
        // so the corner is added to every side.
        return RECT{frame.left + l.vscroll.left, frame.top + l.vscroll.top, frame.left + l.vscroll.right, frame.top + l.vscroll.bottom};
    }
    int Count(int code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }
    TestWindow window;
    std::vector<int> codes;
    std::vector<int> positions;
    RECT bar{};
};

TEST_F(ScrollBarTest, InfoIsKeptClampedAndReadBack) {
    OnDevice([&] {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = 0;
        info.nMax = 99;
        info.nPage = 10;
        info.nPos = 95;
        // With a page of 10 the last position is 99 - 10 + 1 = 90, so the 95 asked for comes back
        // as 90.
        EXPECT_EQ(SetScrollInfo(window.hwnd, SB_VERT, &info, TRUE), 90) << "the page keeps the position below 91";
        SCROLLINFO back{};
        back.cbSize = sizeof back;
        back.fMask = SIF_ALL;
        ASSERT_TRUE(GetScrollInfo(window.hwnd, SB_VERT, &back));
        EXPECT_EQ(back.nMin, 0);
        EXPECT_EQ(back.nMax, 99);
        EXPECT_EQ(back.nPage, 10u);
        EXPECT_EQ(back.nPos, 90);
        EXPECT_EQ(back.nTrackPos, 90);
        // Only the position is flagged now, so the range and page still standing in the structure
        // are not applied again. The -4 is raised to the minimum, 0.
        info.fMask = SIF_POS;
        info.nPos = -4;
        EXPECT_EQ(SetScrollInfo(window.hwnd, SB_VERT, &info, TRUE), 0);
    });
}

TEST_F(ScrollBarTest, ArrowsAndPageAreasSendTheirCodesThenEndScroll) {
    const int x = (bar.left + bar.right) / 2;
    session.Tap(x, bar.bottom - 5);
    EXPECT_EQ(codes, (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(Pos(), 1);
    codes.clear();
    session.Tap(x, bar.top + 5);
    EXPECT_EQ(codes, (std::vector<int>{SB_LINEUP, SB_ENDSCROLL}));
    codes.clear();
    // Thirty pixels up from the end is clear of the 13-pixel arrow, and the thumb is at the top
    // because the position is back at 0.
    session.Tap(x, bar.bottom - 30);  // below the thumb
    EXPECT_EQ(codes, (std::vector<int>{SB_PAGEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(Pos(), 5);
    codes.clear();
    // The page down moved the thumb to position 5, which uncovered the start of the track. Fifteen
    // pixels from the top is just past the arrow and above the thumb.
    session.Tap(x, bar.top + 15);  // above it now
    EXPECT_EQ(codes, (std::vector<int>{SB_PAGEUP, SB_ENDSCROLL}));
    EXPECT_EQ(Pos(), 0);
}

TEST_F(ScrollBarTest, ThumbDragTracksThenSetsThePosition) {
    const int x = (bar.left + bar.right) / 2;
    // Past the 13-pixel arrow and about half of the 13-pixel thumb, which stands at the top of the
    // track at position 0.
    const int thumbMiddle = bar.top + 13 + 6;
    session.StylusDown(x, thumbMiddle);
    for (int y = thumbMiddle; y <= thumbMiddle + 120; y += 30) session.StylusMove(x, y);
    EXPECT_GE(Count(SB_THUMBTRACK), 3);
    for (size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i], positions[i - 1]) << "the track moves one way";
    const int tracked = positions.back();
    EXPECT_GT(tracked, 0);
    session.StylusUp(x, thumbMiddle + 120);
    ASSERT_GE(codes.size(), 2u);
    // The release sends two codes, the final position and then the end of scrolling, so the one
    // wanted is the last but one. The check on the size above keeps the index valid.
    EXPECT_EQ(codes[codes.size() - 2], SB_THUMBPOSITION);
    EXPECT_EQ(positions[positions.size() - 2], tracked) << "the release sends where the thumb was let go";
    EXPECT_EQ(codes.back(), SB_ENDSCROLL);
    EXPECT_EQ(Pos(), tracked);
    // Dragged past the end: the last position.
    codes.clear();
    positions.clear();
    // Finds the middle of the thumb where the first drag left it. The travel is the bar less two
    // arrows and the thumb: a bar 239 high has 239 - 26 - 13 = 200 pixels, so position 20 puts the
    // thumb 100 down the track and the point at 13 + 100 + 6 = 119 from the top.
    const int at = bar.top + 13 + (bar.bottom - bar.top - 26 - 13) * tracked / 40 + 6;
    session.StylusDown(x, at);
    session.StylusMove(x, 400);
    session.StylusUp(x, 400);
    EXPECT_EQ(Pos(), 40);
}

TEST_F(ScrollBarTest, AHeldArrowRepeats) {
    const int x = (bar.left + bar.right) / 2;
    session.StylusDown(x, bar.bottom - 5);
    session.RunFor(device::scroll::RepeatDelay + 6 * device::scroll::RepeatInterval);
    session.StylusUp(x, bar.bottom - 5);
    // The first at once, then at least one repeat: how many more depends on how soon the
    // loop ran the due timer, not on the bar.
    EXPECT_GE(Count(SB_LINEDOWN), 2);
    EXPECT_EQ(codes.back(), SB_ENDSCROLL);
    // Counted after the release, so repeats that came while the arrow was held do not matter.
    // Three more intervals would be enough for a timer still running to show itself.
    const int after = Count(SB_LINEDOWN);
    session.RunFor(3 * device::scroll::RepeatInterval);
    EXPECT_EQ(Count(SB_LINEDOWN), after) << "released: no more";
}

TEST_F(ScrollBarTest, NothingToScrollShowsADisabledBar) {
    // Taken before the range is emptied, at a point inside the arrow's picture, to have the
    // enabled colour to compare with.
    const COLORREF arrowBefore = session.Pixel((bar.left + bar.right) / 2, bar.bottom - 7);
    SetRange(0, 0);
    session.Tap((bar.left + bar.right) / 2, bar.bottom - 5);
    EXPECT_TRUE(codes.empty());
    const COLORREF arrowAfter = session.Pixel((bar.left + bar.right) / 2, bar.bottom - 7);
    EXPECT_NE(arrowBefore, arrowAfter) << "the arrow is drawn grey";
    EXPECT_TRUE(OnDevice([&] { return (GetWindowLongW(window.hwnd, GWL_STYLE) & WS_VSCROLL) != 0; })) << "still shown";
}

TEST_F(ScrollBarTest, AWindowWithoutTheStyleGetsTheBarWhenGivenSomethingToScroll) {
    TestWindow plain;
    Make(plain, WS_VISIBLE | WS_POPUP, 20, 40, 120, 100);
    OnDevice([&] {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_POS;
        info.nMax = 0;
        SetScrollInfo(plain.hwnd, SB_VERT, &info, TRUE);
    });
    EXPECT_FALSE(OnDevice([&] { return (GetWindowLongW(plain.hwnd, GWL_STYLE) & WS_VSCROLL) != 0; })) << "0..0 adds nothing";
    OnDevice([&] {
        // The first call gave an empty range and left the style alone. This one gives 0..12, and
        // that is what adds WS_VSCROLL to the window.
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE;
        info.nMax = 12;
        SetScrollInfo(plain.hwnd, SB_VERT, &info, TRUE);
    });
    EXPECT_TRUE(OnDevice([&] { return (GetWindowLongW(plain.hwnd, GWL_STYLE) & WS_VSCROLL) != 0; }));
    ASSERT_NE(plain.Last(WM_SIZE), nullptr);
    // The popup has no border or caption, so its client area was the full 120 by 100. The bar
    // takes 13 of the width, which leaves 107, and the window is told by WM_SIZE.
    EXPECT_EQ(plain.Last(WM_SIZE)->lParam, MAKELPARAM(120 - 13, 100)) << "the client area gives way to the bar";
}

TEST_F(ScrollBarTest, TheWheelScrollsByLines) {
    // A negative delta is a turn towards the user, which scrolls down. One notch gives three line
    // codes but a single SB_ENDSCROLL after them.
    session.Wheel(100, 150, -WHEEL_DELTA);
    EXPECT_EQ(codes, (std::vector<int>{SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(Pos(), 3);
}

}  // namespace
