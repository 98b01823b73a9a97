// Screenshots of the reader on a real Hebrew font, at scale 1 and 2, written to the build
// folder for a person to look at. Each also checks the few things a reader sees at once.
#include "flow_fixture.h"

#include "contents/choose_article.h"

namespace {

class Screenshots : public FlowTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        SeedString(u"FontName", u"Miriam CLM");
        SeedNumber(u"FontSize", 14);
        SeedNumber(u"Lesson", 3);
    }
    device::DeviceOptions Options() const {
        device::DeviceOptions options;
        options.scale = GetParam();
        return options;
    }
    void Save(const std::string& name) {
        const std::string path = Shot(name + "_scale" + std::to_string(GetParam()));
        EXPECT_TRUE(session->SaveScreenshot(path)) << path;
        ASSERT_EQ(session->Width(), 240);
        ASSERT_EQ(session->Height(), 320);
    }
};

TEST_P(Screenshots, MainWindow) {
    Start(Options());
    ASSERT_NE(g_app.view, nullptr);
    EXPECT_TRUE(g_app.menuBarOnBottom);
    const RECT bar = WindowRect(g_app.menuBar);
    EXPECT_EQ(bar.bottom, 320) << "the menu bar at the bottom";
    Save("main_window");
    EXPECT_EQ(Exit(), 0);
}

TEST_P(Screenshots, MainWindowWithTheCommandBar) {
    device::DeviceOptions options = Options();
    options.osMajor = 4;
    options.osMinor = 20;
    Start(options);
    EXPECT_FALSE(g_app.menuBarOnBottom);
    ASSERT_NE(g_app.menuBar, nullptr);
    const POINT origin = Origin(g_app.mainWindow);
    const RECT bar = WindowRect(g_app.menuBar);
    EXPECT_EQ(bar.top, origin.y) << "the command bar at the top of the window";
    EXPECT_EQ(g_app.view->top, g_app.menuBarHeight) << "the view starts below it";
    Save("main_window_command_bar");
    EXPECT_EQ(Exit(), 0);
}

TEST_P(Screenshots, MainWindowFullScreen) {
    SeedSwitch(u"FullScreen", 1);
    Start(Options());
    HWND taskBar = nullptr;
    BOOL visible = TRUE;
    session->Run([&] {
        taskBar = FindWindowW(u"HHTaskBar", u"");
        visible = taskBar && IsWindowVisible(taskBar);
    });
    EXPECT_FALSE(visible) << "the task bar is hidden";
    EXPECT_EQ(WindowRect(g_app.mainWindow).top, 0);
    Save("main_window_full_screen");
    EXPECT_EQ(Exit(), 0);
}

TEST_P(Screenshots, ChooseArticleWithTheBookmarkGroupOpenAndClosed) {
    SeedBinary(u"Bookmarks", {7, 0, 3, 0, 20, 0, 0, 0});
    Start(Options());
    Open(IDM_CHOOSE_ARTICLE);
    HWND dialog = Find(u"Choose Section");
    ASSERT_NE(dialog, nullptr);
    const ContentsView* view = g_chooseArticle.view;
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->lines[0].id, 0x8877);
    Save("choose_article_group_open");
    TapClient(dialog, view->left + view->width - 2, view->top + view->lines[0].height / 2);
    EXPECT_FALSE(view->lines[0].flags & ContentsOpen);
    Save("choose_article_group_closed");
    TapClient(dialog, view->left + view->width - 2, view->top + view->lines[0].height / 2);
    EXPECT_TRUE(view->lines[0].flags & ContentsOpen);
    Save("choose_article_group_reopened");
    session->Key(VK_ESCAPE);
    EXPECT_EQ(Exit(), 0);
}

TEST_P(Screenshots, SearchDialog) {
    Start(Options());
    Open(IDM_SEARCH);
    HWND dialog = Active();
    ASSERT_NE(dialog, g_app.mainWindow);
    session->Text("\xD7\x90\xD7\x95\xD7\x95\xD7\x99\xD7\xA8");  // a word typed in reading order
    Save("search_dialog");
    session->Key(VK_ESCAPE);
    EXPECT_EQ(Exit(), 0);
}

TEST_P(Screenshots, ChooseFont) {
    Start(Options());
    Open(IDM_FONT);
    HWND dialog = Find(u"Choose Font");
    ASSERT_NE(dialog, nullptr);
    Save("choose_font");
    session->Key(VK_ESCAPE);
    EXPECT_EQ(Exit(), 0);
}

TEST_P(Screenshots, About) {
    Start(Options());
    Open(IDM_ABOUT);
    HWND dialog = Active();
    ASSERT_NE(dialog, g_app.mainWindow);
    Save("about");
    session->Key(VK_ESCAPE);
    EXPECT_EQ(Exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, Screenshots, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Scale" + std::to_string(info.param); });

}  // namespace
