// The About dialog and Check For Updates through the whole program, with a stand-in browser.
#include "flow_fixture.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace {

class AboutFlow : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        SeedTestFont();
        // xdg-open, first on PATH, records the one argument it is given.
        opened_ = folder_ + "/opened";
        const std::string script = folder_ + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_ << "'\nexit \"${XDG_STATUS:-0}\"\n";
        chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        setenv("PATH", (folder_ + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        unsetenv("XDG_STATUS");
        FlowTest::TearDown();
    }
    // The addresses handed to the browser so far, waiting a while for the first one.
    std::vector<std::string> Opened(size_t expected) {
        std::vector<std::string> lines;
        for (int i = 0; i < 100; ++i) {
            lines.clear();
            std::ifstream in(opened_);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() >= expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return lines;
    }
    HWND OpenAbout() {
        Open(IDM_ABOUT);
        HWND dialog = Active();
        HWND link = nullptr;
        session->Run([&] { link = GetDlgItem(dialog, IDC_LINK); });
        EXPECT_NE(link, nullptr) << "the About dialog is in front";
        return dialog;
    }
    HWND Link(HWND dialog) {
        HWND link = nullptr;
        session->Run([&] { link = GetDlgItem(dialog, IDC_LINK); });
        return link;
    }
    std::vector<std::u16string> Texts(HWND dialog) {
        std::vector<std::u16string> texts;
        session->Run([&] {
            for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                WCHAR text[128] = {};
                GetWindowTextW(child, text, 128);
                texts.emplace_back(text);
            }
        });
        return texts;
    }

    std::string opened_;
    std::string oldPath_;
};

TEST_F(AboutFlow, ShowsTheBookTheVersionAndTheSiteWithoutScheme) {
    Start();
    HWND dialog = OpenAbout();
    std::u16string title(64, u'\0');
    session->Run([&] { title.resize(GetWindowTextW(dialog, &title[0], 64)); });
    EXPECT_EQ(title, u"Tamberlune - 7");
    const std::vector<std::u16string> texts = Texts(dialog);
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"Tamberlune - Volume 7"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"Version 1.84a"), texts.end());
    EXPECT_EQ(ItemText(dialog, IDC_LINK), u"www.ostwyn.example");
    // Drawn blue on white.
    const RECT link = WindowRect(Link(dialog));
    EXPECT_GT(CountPixels(link, RGB(0, 0, 255)), 0);
    session->Key(VK_ESCAPE);
    EXPECT_FALSE(Exists(dialog));
    EXPECT_EQ(Active(), g_app.mainWindow);
    EXPECT_EQ(Exit(), 0);
}

// The book's name and the version are one-line labels: cut short they tell the reader nothing.
TEST_F(AboutFlow, TheLabelsShowTheirWholeText) {
    Start();
    HWND dialog = OpenAbout();
    struct Label {
        std::u16string text;
        int width, height, needed;
    };
    std::vector<Label> labels;
    session->Run([&] {
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            WCHAR text[128] = {};
            const int length = GetWindowTextW(child, text, 128);
            if (length == 0 || GetDlgCtrlID(child) == IDC_LINK) continue;
            RECT client;
            GetClientRect(child, &client);
            HDC dc = GetDC(child);
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(child, WM_GETFONT, 0, 0)));
            SIZE extent{0, 0};
            GetTextExtentPoint32W(dc, text, length, &extent);
            SelectObject(dc, old);
            ReleaseDC(child, dc);
            labels.push_back(Label{text, client.right, client.bottom, static_cast<int>(extent.cx)});
        }
    });
    ASSERT_EQ(labels.size(), 2u);
    for (const Label& label : labels)
        EXPECT_LE(label.needed, label.width) << std::string(label.text.begin(), label.text.end()) << " needs "
                                             << label.needed << " pixels in a label " << label.width << " wide";
    session->Key(VK_ESCAPE);
    EXPECT_EQ(Exit(), 0);
}

TEST_F(AboutFlow, TappingTheLinkHandsTheHomePageToTheBrowserAndKeepsTheDialog) {
    Start();
    HWND dialog = OpenAbout();
    const RECT link = WindowRect(Link(dialog));
    session->Tap((link.left + link.right) / 2, (link.top + link.bottom) / 2);
    EXPECT_EQ(Opened(1), (std::vector<std::string>{"http://www.ostwyn.example"}));
    EXPECT_TRUE(Exists(dialog));
    EXPECT_TRUE(boxes.empty());
    session->Key(VK_ESCAPE);
    EXPECT_EQ(Exit(), 0);
}

TEST_F(AboutFlow, TheCaptionsOkClosesIt) {
    Start();
    HWND dialog = OpenAbout();
    POINT ok{};
    ASSERT_TRUE(FindHit(dialog, HTCLOSE, &ok)) << "an ok button in the caption";
    session->Tap(ok.x, ok.y);
    EXPECT_FALSE(Exists(dialog));
    EXPECT_EQ(Exit(), 0);
}

TEST_F(AboutFlow, TheHelpRequestOpensIt) {
    Start();
    session->Run([] { SendMessageW(g_app.mainWindow, WM_HELP, 0, 0); });
    HWND dialog = Active();
    ASSERT_NE(dialog, g_app.mainWindow);
    EXPECT_EQ(ItemText(dialog, IDC_LINK), u"www.ostwyn.example");
    session->Key(VK_ESCAPE);
    EXPECT_FALSE(Exists(dialog));
    EXPECT_EQ(Exit(), 0);
}

// Each opening makes a heavy, underlined link font and deletes it on closing. The device
// gives no count of live drawing objects, so a leak is seen as a font still alive after
// its dialog has gone.
TEST_F(AboutFlow, EachOpeningMakesOneLinkFontAndItsClosingDeletesIt) {
    Start();
    std::vector<HFONT> fonts;
    for (int i = 0; i < 5; ++i) {
        HWND dialog = OpenAbout();
        HFONT font = nullptr;
        LOGFONTW lf{};
        int described = 0;
        session->Run([&] {
            font = reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(dialog, IDC_LINK), WM_GETFONT, 0, 0));
            described = GetObjectW(font, sizeof lf, &lf);
        });
        ASSERT_NE(font, nullptr);
        ASSERT_GT(described, 0);
        EXPECT_TRUE(lf.lfUnderline);
        EXPECT_EQ(lf.lfWeight, 800);
        fonts.push_back(font);
        session->Key(i % 2 ? VK_ESCAPE : VK_RETURN);
        ASSERT_FALSE(Exists(dialog));
        session->Run([&] { described = GetObjectW(font, sizeof lf, &lf); });
        EXPECT_EQ(described, 0) << "opening " << i << ": the link font outlives its dialog";
    }
    EXPECT_EQ(Exit(), 0);
}

TEST_F(AboutFlow, CheckForUpdatesHandsTheUpdateAddressToTheBrowser) {
    Start();
    Command(IDM_CHECK_UPDATES);
    EXPECT_EQ(Opened(1), (std::vector<std::string>{
                             "http://www.ostwyn.example/cgi-bin/upgrade?p=arm/Ostwyn/Tamberlune+%2D+7&v=1.84a"}));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Active(), g_app.mainWindow);
    EXPECT_EQ(Exit(), 0);
}

// No browser: xdg-open is missing, or it finds nothing to open the address with. The reader
// says so and shows the address, so that it can be typed into a browser by hand.
TEST_F(AboutFlow, WithoutABrowserAMessageShowsTheAddress) {
    const std::u16string home = u"http://www.ostwyn.example";
    const std::u16string update = u"http://www.ostwyn.example/cgi-bin/upgrade?p=arm/Ostwyn/Tamberlune+%2D+7&v=1.84a";
    Start();
    setenv("XDG_STATUS", "3", 1);
    HWND dialog = OpenAbout();
    const RECT link = WindowRect(Link(dialog));
    session->Tap((link.left + link.right) / 2, (link.top + link.bottom) / 2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(u"No web browser could be opened"), std::u16string::npos);
    EXPECT_EQ(boxes[0].substr(boxes[0].size() - home.size()), home);
    EXPECT_EQ(captions[0], u"Tamberlune - 7");
    EXPECT_TRUE(Exists(dialog)) << "the About dialog stays open";
    session->Key(VK_ESCAPE);

    setenv("PATH", (folder_ + "/nothing").c_str(), 1);  // no xdg-open at all
    Command(IDM_CHECK_UPDATES);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].find(u"No web browser could be opened"), std::u16string::npos);
    EXPECT_EQ(boxes[1].substr(boxes[1].size() - update.size()), update);
    EXPECT_EQ(Opened(1).size(), 1u) << "only the first attempt reached xdg-open";
    EXPECT_EQ(Exit(), 0);
}

}  // namespace
