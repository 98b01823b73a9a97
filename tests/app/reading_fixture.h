// The long lesson 12 on the test font, and what its page shows from the top as text: for the
// tests of the reader's place and of the keys that move it.
#pragma once

#include "app_fixture.h"

#include "book/lesson_text.h"
#include "book/record_walk.h"
#include "view/reading_view.h"

#include <gtest/gtest.h>

#include <string>

// One line's bytes as they read: a letter-code line is stored in display order, its hanging
// first word after its slice; any other line reads as stored, its hanging word first.
inline std::string LineAsRead(const BYTE* text, const LineRecord& line) {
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

inline PageText PageFromTop(const ReadingView* view) {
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

// The first words of `before` begin on the top line of `now`: a longer line may begin a few
// words earlier, a shorter one holds them from its start.
inline void ExpectSameWordsOnTop(const PageText& before, const PageText& now, const std::string& when) {
    const std::string words = before.text.substr(0, 24);
    EXPECT_LT(now.text.find(words), now.topLine)
        << when << ": the page began with \"" << words << "\", now \"" << now.text.substr(0, 80) << "\"";
}

class ReadingFixture : public AppTest {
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
    void ExpectSameWordsAtTheTop(const PageText& before, const std::string& when) {
        ExpectSameWordsOnTop(before, Page(), when + " (top line " + std::to_string(g_app.view->topLine) + ")");
    }
};
