// Night colours through the whole program: switched from the File menu and by Ctrl+N, kept for
// the next start, offered by the device's --night; every screen in them has its text at least
// 4.5 to 1 in contrast with what it is drawn on, measured on the screen itself, and day
// colours come back exactly as they were. The screenshots are written to the build folder for
// a person to look at.
#include "flow_fixture.h"

#include "app/night_colours.h"
#include "contents/choose_article.h"
#include "view/book_colours.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

double Luminance(COLORREF c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
}

std::string Hex(COLORREF c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

double ContrastRatio(COLORREF a, COLORREF b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a rectangle of the screen shows as text on a background: the background is its
// commonest colour, the text the colour of the glyphs' solid middles, which of the colours
// covering a few physical pixels stands out most from the background.
struct Measured {
    COLORREF background = 0, text = 0;
    double ratio = 0;
};

class NightColours : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        SeedString(u"FontName", u"Miriam CLM");
        SeedNumber(u"FontSize", 14);
        SeedNumber(u"Lesson", 3);
    }
    void StartAtScale2(bool nightOption = false) {
        device::DeviceOptions options;
        options.scale = 2;
        options.night = nightOption;
        Start(options);
        ASSERT_NE(g_app.view, nullptr);
    }
    bool Night() {
        bool night = false;
        session->Run([&] { night = ::NightColours(); });
        return night;
    }
    bool Checked() { return (MenuState(IDM_FILE, IDM_NIGHT_COLOURS) & MF_CHECKED) != 0; }

    Measured Measure(const RECT& area) {
        const std::vector<uint32_t> screen = session->Screen();
        const int scale = session->Scale(), stride = session->Width() * scale;
        std::map<COLORREF, int> counts;
        for (int y = area.top * scale; y < area.bottom * scale; ++y)
            for (int x = area.left * scale; x < area.right * scale; ++x) {
                const uint32_t p = screen[static_cast<size_t>(y) * stride + x];
                ++counts[RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF)];
            }
        Measured m;
        int most = 0;
        for (const auto& [colour, n] : counts)
            if (n > most) {
                most = n;
                m.background = colour;
            }
        for (const auto& [colour, n] : counts) {
            const double ratio = ContrastRatio(colour, m.background);
            if (n >= 4 && ratio > m.ratio) {
                m.ratio = ratio;
                m.text = colour;
            }
        }
        return m;
    }
    // Each area's text stands out from its background by at least 4.5 to 1.
    void ExpectLegible(const std::vector<std::pair<const char*, RECT>>& areas, const std::string& shot) {
        EXPECT_TRUE(session->SaveScreenshot(Shot("night_" + shot)));
        for (const auto& [what, area] : areas) {
            const Measured m = Measure(area);
            std::printf("%s, %s: %s on %s, contrast %.1f:1\n", shot.c_str(), what, Hex(m.text).c_str(),
                        Hex(m.background).c_str(), m.ratio);
            EXPECT_GE(m.ratio, 4.5) << shot << ", " << what << ": " << Hex(m.text) << " on " << Hex(m.background);
            EXPECT_LT(Luminance(m.background), Luminance(m.text)) << shot << ", " << what << ": light text on dark";
        }
    }
    // The bounding box of the screen's pixels of one colour, in logical pixels.
    RECT BoxOf(COLORREF colour, RECT within = RECT{0, 0, 4096, 4096}) {
        RECT box{session->Width(), session->Height(), 0, 0};
        for (int y = std::max<LONG>(0, within.top); y < std::min<LONG>(session->Height(), within.bottom); ++y)
            for (int x = std::max<LONG>(0, within.left); x < std::min<LONG>(session->Width(), within.right); ++x)
                if (session->Pixel(x, y) == colour) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }
    RECT Bar() { return WindowRect(g_app.menuBar); }
    RECT TaskBar() {
        RECT r{};
        session->Run([&] { GetWindowRect(FindWindowW(u"HHTaskBar", u""), &r); });
        return r;
    }
    RECT Page() {
        const ReadingView* v = g_app.view;
        const POINT o = Origin(g_app.mainWindow);
        return RECT{o.x + v->left, o.y + v->top, o.x + v->left + v->width, o.y + v->top + v->height};
    }
    RECT Inside(HWND dialog, int id) {
        const RECT r = ItemRect(dialog, id);
        const POINT o = Origin(dialog);
        return RECT{o.x + r.left, o.y + r.top, o.x + r.right, o.y + r.bottom};
    }
};

TEST_F(NightColours, TheMenuItemAndTheKeySwitchThemAndTheChoiceIsKept) {
    StartAtScale2();
    EXPECT_FALSE(Night());
    EXPECT_FALSE(Checked());
    const COLORREF dayPage = session->Pixel(Page().left + 1, Page().bottom - 2);
    EXPECT_EQ(dayPage, RGB(255, 255, 255));

    Command(IDM_NIGHT_COLOURS);
    EXPECT_TRUE(Night());
    EXPECT_TRUE(Checked());
    EXPECT_EQ(session->Pixel(Page().left + 1, Page().bottom - 2), RGB(26, 26, 30)) << "the page, at once";
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(StoredNumber(u"NightColours"), 1u);

    StartAtScale2();
    EXPECT_TRUE(Night()) << "kept for the next start";
    EXPECT_TRUE(Checked());
    session->Key('N', device::ModCtrl);
    EXPECT_FALSE(Night());
    EXPECT_FALSE(Checked());
    EXPECT_EQ(session->Pixel(Page().left + 1, Page().bottom - 2), dayPage);
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(StoredNumber(u"NightColours"), 0u);

    StartAtScale2();
    EXPECT_FALSE(Night());
    EXPECT_EQ(Exit(), 0);
}

// A reader who never asks for them finds nothing new in the settings file; --night shows one
// run in night colours and keeps what was chosen.
TEST_F(NightColours, TheOptionShowsOneRunAndTheSettingsStayAsTheyWere) {
    StartAtScale2();
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(Stored(u"NightColours"), 0u) << "not written for a reader who never switched";

    StartAtScale2(true);
    EXPECT_TRUE(Night());
    EXPECT_TRUE(Checked());
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(Stored(u"NightColours"), 0u);

    StartAtScale2(true);
    session->Key('N', device::ModCtrl);
    EXPECT_FALSE(Night()) << "switched off in a --night run";
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(Stored(u"NightColours"), 0u) << "off, as it was";
}

// Day, night and day again: every pixel as it was, the menu's check mark aside.
TEST_F(NightColours, DayColoursComeBackExactly) {
    StartAtScale2();
    const std::vector<uint32_t> before = session->Screen();
    Command(IDM_NIGHT_COLOURS);
    EXPECT_NE(session->Screen(), before);
    Command(IDM_NIGHT_COLOURS);
    EXPECT_EQ(session->Screen(), before);
    EXPECT_EQ(Exit(), 0);
}

TEST_F(NightColours, ThePageTheBarsAndTheMenuAreLegible) {
    SeedNumber(u"NightColours", 1);
    StartAtScale2();
    const RECT page = Page(), bar = Bar(), task = TaskBar();
    const int line = g_app.view->lines[0].height;
    // The lesson's title in heading blue, then the body text under it.
    const RECT notes = BoxOf(BookColour(InkSmall), page);
    ASSERT_LT(notes.top, notes.bottom) << "lesson 3 opens with a note under its title";
    ExpectLegible({{"the heading", RECT{page.left, page.top, page.right, page.top + line}},
                   {"the notes", notes},
                   {"the text", RECT{page.left, page.top + 3 * line, page.right, page.bottom}},
                   {"the menu bar's labels", RECT{bar.left, bar.top, bar.left + 60, bar.bottom}},
                   {"the task bar's title", task}},
                  "page");
    session->Tap(bar.left + 15, (bar.top + bar.bottom) / 2);
    HWND menu = nullptr;
    session->Run([&] { menu = FindWindowW(u"DeviceMenuPopup", nullptr); });
    ASSERT_NE(menu, nullptr) << "the File menu is open";
    ExpectLegible({{"the File menu", WindowRect(menu)}}, "menu");
    session->Key(VK_ESCAPE);
    EXPECT_EQ(Exit(), 0);
}

TEST_F(NightColours, TheSearchHitAndTheTitleCardKeepTheirColours) {
    SeedNumber(u"NightColours", 1);
    StartAtScale2();
    Open(IDM_SEARCH);
    HWND dialog = Active();
    ASSERT_NE(dialog, g_app.mainWindow);
    session->Text("\xD7\xA2\xD7\xA0*\xD7\x99\xD7\x9D");  // a pattern with a wildcard, typed in reading order
    const RECT box = Inside(dialog, IDC_SEARCH_PATTERN);
    const RECT frame = WindowRect(dialog);
    ExpectLegible({{"the caption", RECT{frame.left, frame.top, frame.right, frame.top + 20}},
                   {"the label", RECT{frame.left + 4, frame.top + 22, frame.right - 4, box.top - 2}},
                   {"the pattern", box},
                   {"the keyboard's letters", RECT{box.left, box.bottom + 8, box.right, frame.bottom - 4}}},
                  "search");
    session->Key(VK_RETURN);
    ASSERT_FALSE(Exists(dialog)) << "the pattern was found";
    const RECT mark = BoxOf(BookColour(InkHighlightBack));
    ASSERT_LT(mark.left, mark.right) << "the hit is marked";
    const RECT card = BoxOf(BookColour(InkCardBack));
    ASSERT_LT(card.left, card.right) << "the title card is shown";
    ExpectLegible({}, "search_hit");
    for (const auto& [what, area] : std::vector<std::pair<const char*, RECT>>{{"the hit", mark}, {"the card", card}}) {
        const Measured m = Measure(area);
        std::printf("search_hit, %s: %s on %s, contrast %.1f:1\n", what, Hex(m.text).c_str(), Hex(m.background).c_str(),
                    m.ratio);
        EXPECT_GE(m.ratio, 4.5) << what << ": " << Hex(m.text) << " on " << Hex(m.background);
    }
    EXPECT_EQ(Measure(mark).background, RGB(255, 214, 10)) << "still a yellow marker";
    EXPECT_GT(Luminance(Measure(mark).background), Luminance(Measure(mark).text)) << "dark text on the marker";
    EXPECT_EQ(session->Pixel(card.left - 5, card.top), BookColour(InkCardOuter)) << "framed in red as by day";
    EXPECT_EQ(Exit(), 0);
}

TEST_F(NightColours, ChooseArticleChooseFontAboutAndAMessageAreLegible) {
    SeedNumber(u"NightColours", 1);
    StartAtScale2();
    Open(IDM_CHOOSE_ARTICLE);
    HWND dialog = Find(u"Choose Section");
    ASSERT_NE(dialog, nullptr);
    const ContentsView* view = g_chooseArticle.view;
    ASSERT_NE(view, nullptr);
    const POINT o = Origin(dialog);
    ExpectLegible({{"the table of contents",
                    RECT{o.x + view->left, o.y + view->top, o.x + view->left + view->width, o.y + view->top + view->height}},
                   {"the task bar", TaskBar()}},
                  "choose_article");
    session->Key(VK_ESCAPE);

    Open(IDM_FONT);
    dialog = Find(u"Choose Font");
    ASSERT_NE(dialog, nullptr);
    const RECT families = Inside(dialog, IDC_FONT_FAMILY);
    COLORREF accent = 0;
    session->Run([&] { accent = GetSysColor(COLOR_ACTIVECAPTION); });
    const RECT selected = BoxOf(accent, families);
    ASSERT_LT(selected.top, selected.bottom) << "a family is chosen";
    // The lists without their scroll bars; the chosen family on its own, on the accent.
    RECT sizes = Inside(dialog, IDC_FONT_SIZE);
    sizes.right -= GetSystemMetrics(SM_CXVSCROLL) + 1;
    const RECT size = BoxOf(accent, sizes);  // the chosen size, 14
    if (size.top < size.bottom) sizes.bottom = size.top;
    ExpectLegible({{"the families", RECT{families.left, families.top, selected.right, selected.top}},
                   {"the chosen family", selected},
                   {"the sizes", sizes},
                   {"the letters as they will show", Inside(dialog, IDC_FONT_PREVIEW)},
                   {"the mappings", Inside(dialog, IDC_FONT_5D0)}},
                  "choose_font");
    session->Key(VK_ESCAPE);

    Open(IDM_ABOUT);
    dialog = Active();
    ASSERT_NE(dialog, g_app.mainWindow);
    const RECT about = WindowRect(dialog);
    ExpectLegible({{"the book's name", RECT{about.left + 4, about.top + 24, about.left + 110, about.top + 40}},
                   {"the link", Inside(dialog, IDC_LINK)}},
                  "about");
    session->Key(VK_ESCAPE);

    // A message box of the device's own, in place of the tests' stand-in.
    device::testing::SetMessageBoxResponder({});
    Open(IDM_SEARCH);
    dialog = Active();
    session->Text("\xD7\xA7\xD7\xA7\xD7\xA7\xD7\xA7");  // found nowhere
    session->Key(VK_RETURN);
    HWND box = Active();
    ASSERT_NE(box, dialog) << "Not Found! is shown";
    const RECT frame = WindowRect(box), button = Inside(box, IDOK);
    ExpectLegible({{"the message", RECT{frame.left + 2, frame.top + 22, frame.right - 2, button.top - 2}},
                   {"the caption", RECT{frame.left, frame.top, frame.right, frame.top + 20}},
                   {"the button", button}},
                  "message_box");
    session->Key(VK_RETURN);
    session->Key(VK_ESCAPE);
    EXPECT_EQ(Exit(), 0);
}

}  // namespace
