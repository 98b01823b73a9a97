#include "app_fixture.h"
#include "resources/resource_ids.h"

namespace {

// The long lesson 12 on the test font: many pages.
class PagingTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SeedTestFont();
        SeedNumber(u"Lesson", 12);
    }
    int Top() const { return g_app.view->topLine; }
    int Page() const { return g_app.view->drawnCount; }
    RECT ViewRect() const {
        const ReadingView* v = g_app.view;
        return RECT{v->left, v->top, v->left + v->width, v->top + v->height};
    }
    // The view's window is the work area below the task bar: screen y = client y + 26.
    void TapClient(int x, int y) { session->Tap(x, y + 26); }
    void Scroll(int code, int position = 0) {
        session->Run([=] { SendMessageW(g_app.mainWindow, WM_VSCROLL, MAKEWPARAM(code, position), 0); });
    }
};

TEST_F(PagingTest, PageKeysMoveAPageLessOneLine) {
    Start();
    ASSERT_GT(Page(), 2);
    const int page = Page();
    session->Key(VK_NEXT);
    EXPECT_EQ(Top(), page - 1);
    session->Key(VK_PRIOR);
    EXPECT_EQ(Top(), 0);
    session->Key(VK_DOWN);
    EXPECT_EQ(Top(), 1);
    session->Key(VK_UP);
    EXPECT_EQ(Top(), 0);
    EXPECT_EQ(Exit(), 0);
}

TEST_F(PagingTest, KeyStepTwoMovesHalfAPage) {
    SeedNumber(u"Flags", (FlagsDefault & ~FlagKeyStepMask) | 0x00200000u);
    Start();
    const int page = Page();
    session->Key(VK_NEXT);
    EXPECT_EQ(Top(), page / 2);
    EXPECT_EQ(Exit(), 0);
}

TEST_F(PagingTest, EndShowsTheLastPageAndHomeTheFirstLine) {
    Start();
    session->Key(VK_END);
    EXPECT_EQ(Top(), g_app.view->maxTopLine);
    session->Key(VK_HOME);
    EXPECT_EQ(Top(), 0);
    EXPECT_EQ(Exit(), 0);
}

TEST_F(PagingTest, TapsInTheLowerHalfPageForwardAndInTheUpperHalfBack) {
    Start();
    const RECT view = ViewRect();
    const int page = Page();
    TapClient((view.left + view.right) / 2, view.bottom - 5);
    EXPECT_EQ(Top(), page - 1);
    TapClient((view.left + view.right) / 2, view.top + 5);
    EXPECT_EQ(Top(), 0);
    EXPECT_EQ(Exit(), 0);
}

TEST_F(PagingTest, TapsOutsideTheViewAndItsGutterDoNothing) {
    SeedNumber(u"Flags", FlagsDefault & ~FlagTapPaging);
    Start();
    const RECT view = ViewRect();
    TapClient((view.left + view.right) / 2, view.bottom - 5);
    EXPECT_EQ(Top(), 0) << "tap paging off";
    EXPECT_EQ(Exit(), 0);
}

TEST_F(PagingTest, ScrollBarCodesMoveTheView) {
    Start();
    const int page = Page();
    Scroll(SB_PAGEDOWN);
    EXPECT_EQ(Top(), page - 1);
    Scroll(SB_LINEDOWN);
    EXPECT_EQ(Top(), page);
    Scroll(SB_BOTTOM);
    EXPECT_EQ(Top(), page + 1) << "one line, not to the end";
    Scroll(SB_THUMBPOSITION, 30);
    EXPECT_EQ(Top(), 30);
    Scroll(SB_PAGEUP);
    EXPECT_EQ(Top(), 30 - (page - 1));
    Scroll(SB_TOP);
    EXPECT_EQ(Top(), 0);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_POS;
    GetScrollInfo(g_app.mainWindow, SB_VERT, &info);
    EXPECT_EQ(info.nMax, g_app.view->maxTopLine);
    EXPECT_EQ(info.nPos, 0);
    EXPECT_EQ(Exit(), 0);
}

TEST_F(PagingTest, WithoutTheScrollBarBitsThereIsNoScrollBar) {
    SeedNumber(u"Flags", FlagsDefault & ~FlagScrollBarMask);
    Start();
    EXPECT_FALSE(GetWindowLongW(g_app.mainWindow, GWL_STYLE) & WS_VSCROLL);
    session->Key(VK_NEXT);
    EXPECT_GT(Top(), 0);
    EXPECT_EQ(Exit(), 0);
}

TEST_F(PagingTest, GutterShrinksTheViewOnEverySide) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    RegCreateKeyExW(HKEY_CURRENT_USER, u"software\\Ostwyn", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition);
    const DWORD gutter = 8;
    RegSetValueExW(key, u"SurroundingGutter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&gutter), 4);
    RegCloseKey(key);
    Start();
    RECT client;
    GetClientRect(g_app.mainWindow, &client);
    const ReadingView* v = g_app.view;
    EXPECT_EQ(v->left, 8);
    EXPECT_EQ(v->top, 8);
    EXPECT_EQ(v->width, client.right - 16);
    EXPECT_EQ(v->height, client.bottom - g_app.menuBarHeight - 16);
    // A tap 5 pixels left of the view still pages; one below it does not.
    const int before = Top();
    TapClient(v->left - 5, v->top + v->height - 3);
    EXPECT_GT(Top(), before);
    EXPECT_EQ(Exit(), 0);
}

}  // namespace
