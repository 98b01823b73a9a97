// The reader's place: the words at the top of the page stay there over a resize of the window
// and over a restart in a window of another size.
#include "app_fixture.h"
#include "book/lesson_text.h"
#include "book/record_walk.h"

#include <cstring>

namespace {

// One line's bytes as they read: a letter-code line is stored in display order, its hanging
// first word after its slice; any other line reads as stored, its hanging word first.
std::string LineAsRead(const BYTE* text, const LineRecord& line) {
    const char* at = reinterpret_cast<const char*>(text + line.textOffset);
    if (!(line.flags & StyleLetterCode)) {
        size_t n = line.length;
        if (line.hangWidth) {
            size_t word = 0;
            while (at[word] && at[word] != ' ') ++word;
            while (at[word] == ' ') ++word;
            n += word;
        }
        return std::string(at, n);
    }
    std::string stored(at, line.length);
    if (line.hangWidth) stored = std::string(at);  // the slice, its spaces and the hanging word
    return std::string(stored.rbegin(), stored.rend());
}

// The text the page shows from its top, lines joined by single spaces (the same words make the
// same string whatever the width they were broken for), and how much of it the top line holds.
struct PageText {
    std::string text;
    size_t topLine = 0;
};

PageText PageFromTop(const ReadingView* view) {
    const int top = view->topLine > view->visualLineCount ? view->maxTopLine : view->topLine;
    PageText page;
    int visual = 0;
    for (const LineRecord* line = view->lines; line->flags && page.text.size() < 400; ++line) {
        if (visual >= top && !IsRuleRecord(line->flags)) {
            for (char c : LineAsRead(view->text, *line) + " ")
                if (c != ' ' || (!page.text.empty() && page.text.back() != ' ')) page.text += c;
            if (!page.topLine) page.topLine = page.text.size();
        }
        visual += (line->flags & StyleSpaceAfter) ? 2 : 1;
    }
    return page;
}

class PlaceTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SeedTestFont();
        SeedNumber(u"Lesson", 12);
    }
    // Page 4 of the long lesson 12.
    void ToPageFour() {
        for (int i = 0; i < 3; ++i) session->Key(VK_NEXT);
        ASSERT_GT(g_app.view->topLine, 0);
    }
    PageText Page() {
        PageText page;
        session->Run([&] { page = PageFromTop(g_app.view); });
        return page;
    }
    // The first words of `before` begin on the top line now: a longer line may begin a few
    // words earlier, a shorter one holds them from its start.
    void ExpectSameWordsAtTheTop(const PageText& before, const std::string& when) {
        const PageText now = Page();
        const std::string words = before.text.substr(0, 24);
        const size_t at = now.text.find(words);
        EXPECT_LT(at, now.topLine) << when << ": the page began with \"" << words << "\", now \"" << now.text.substr(0, 80)
                                   << "\" (top line " << g_app.view->topLine << ")";
    }
};

TEST_F(PlaceTest, ResizingKeepsTheWordsAtTheTopOfThePage) {
    // Each size from the one before: wider and lower, the handheld again, taller, narrower.
    const std::pair<int, int> sizes[] = {{600, 350}, {240, 320}, {320, 700}, {160, 400}};
    Start();
    ToPageFour();
    const PageText before = Page();
    for (const auto& [width, height] : sizes) {
        session->ResizeScreen(width, height);
        ASSERT_EQ(g_app.view->width, width - 13) << "the view took the new width";
        ExpectSameWordsAtTheTop(before, std::to_string(width) + "x" + std::to_string(height));
    }
    session->ResizeScreen(240, 320);
    EXPECT_EQ(Page().text, before.text) << "back at the first size, the very same page";
    EXPECT_EQ(Exit(), 0);
}

TEST_F(PlaceTest, TheLastPageStaysTheLastPageWhenTheWindowGrows) {
    Start();
    session->Key(VK_END);
    session->ResizeScreen(400, 500);
    EXPECT_EQ(g_app.view->topLine, g_app.view->maxTopLine);
    EXPECT_EQ(Exit(), 0);
}

TEST_F(PlaceTest, ARestartInAnotherSizeOpensAtTheSameWords) {
    Start();
    ToPageFour();
    const PageText before = Page();
    const DWORD line = g_app.view->topLine;
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(StoredNumber(u"LastPosition"), line) << "the top line is kept as it always was";
    EXPECT_EQ(StoredNumber(u"TopTextLesson"), 12u);
    const DWORD place = StoredNumber(u"TopTextOffset");
    EXPECT_GT(place, 0u);
    EXPECT_LT(place, 0x10000u);

    device::DeviceOptions wide;
    wide.width = 600;
    wide.height = 350;
    Start(wide);
    ExpectSameWordsAtTheTop(before, "600x350");
    EXPECT_NE(g_app.view->topLine, line) << "the lines were numbered anew";
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(StoredNumber(u"TopTextOffset"), place) << "the same words are still at the top";
}

TEST_F(PlaceTest, APlaceThatDoesNotFitTheLessonLeavesTheStoredLine) {
    struct Case {
        const char* what;
        DWORD offset, lesson;
    } cases[] = {
        {"the place of another lesson", 400, 11},
        {"an offset past the lesson's text", 60000, 12},
        {"an offset before the first paragraph", 1, 12},
    };
    for (const Case& c : cases) {
        SeedNumber(u"LastPosition", 17);
        SeedNumber(u"TopTextOffset", c.offset);
        SeedNumber(u"TopTextLesson", c.lesson);
        Start();
        EXPECT_EQ(g_app.view->topLine, 17) << c.what;
        EXPECT_EQ(Exit(), 0);
    }
}

TEST_F(PlaceTest, ANewLessonForgetsThePlaceOfTheLastOne) {
    Start();
    ToPageFour();
    session->Key(VK_RIGHT);
    EXPECT_EQ(g_app.view->topLine, 0);
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(StoredNumber(u"TopTextLesson"), 13u);
    Start();
    EXPECT_EQ(g_app.lesson, 13);
    EXPECT_EQ(g_app.view->topLine, 0);
    EXPECT_EQ(Exit(), 0);
}

}  // namespace
