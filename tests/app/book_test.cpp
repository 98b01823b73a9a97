// The book as the program embeds it: every lesson and the contents through LoadLessonText.
#include "book/lesson_resource.h"
#include "book/record_walk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Lesson {
    size_t size = 0;                        // expanded bytes up to the terminating style byte
    std::vector<std::pair<int, int>> kinds;  // style, param of each record, in order
    std::vector<std::string> texts;
};

Lesson Load(int number) {
    Lesson lesson;
    BYTE* text = LoadLessonText(number, nullptr);
    if (!text) return lesson;
    const BYTE* record = text;
    for (; *record; record = NextRecord(record)) {
        lesson.kinds.push_back({record[0], record[1]});
        lesson.texts.emplace_back(reinterpret_cast<const char*>(record + 2));
    }
    lesson.size = static_cast<size_t>(record - text) + 3;  // the stored end: style 0 and two more
    std::free(text);
    return lesson;
}

TEST(Book, EveryLessonHasTheStoredBooksRecordKindsAndTheSizesSpanTheFormat) {
    const std::map<std::pair<int, int>, const char*> known = {
        {{0xDC, 0x00}, "title"},     {{0xD2, 0x00}, "small centred line"}, {{0xD1, 0x00}, "centred"},
        {{0xB1, 0x00}, "body"},      {{0xB2, 0x40}, "note"},               {{0xC7, 0xAC}, "24 % rule"},
        {{0xC7, 0xD2}, "full rule"},
    };
    int small = 0, longest = 0, notes = 0, continuations = 0, withDigits = 0, withBrackets = 0, withLatin = 0;
    for (int n = 1; n <= 33; ++n) {
        SCOPED_TRACE("lesson " + std::to_string(n));
        const Lesson lesson = Load(n);
        ASSERT_GE(lesson.kinds.size(), 4u);
        EXPECT_EQ(lesson.kinds[0], std::make_pair(0xDC, 0x00)) << "the title comes first";
        EXPECT_EQ(lesson.kinds[1], std::make_pair(0xD2, 0x00)) << "then the small centred line";
        bool body = false, rule = false;
        for (size_t i = 0; i < lesson.kinds.size(); ++i) {
            EXPECT_TRUE(known.count(lesson.kinds[i])) << "record " << i << " of an unknown kind";
            body = body || lesson.kinds[i] == std::make_pair(0xB1, 0x00);
            rule = rule || lesson.kinds[i].first == 0xC7;
            if (lesson.kinds[i] == std::make_pair(0xB2, 0x40)) {
                ++notes;
                if (lesson.texts[i][0] == ' ') ++continuations;
            }
            const std::string& t = lesson.texts[i];
            withDigits += t.find_first_of("0123456789") != std::string::npos;
            withBrackets += t.find_first_of("()[]") != std::string::npos;
            for (char c : t) withLatin += c >= 'A' && c <= 'Z';
        }
        EXPECT_TRUE(body);
        EXPECT_TRUE(rule);
        if (lesson.size >= 3 * 1024 && lesson.size <= 12 * 1024) ++small;
        if (lesson.size >= 48 * 1024 && lesson.size <= 64000) ++longest;
        EXPECT_LE(lesson.size, 64000u);
    }
    EXPECT_GE(small, 25) << "most lessons are 3-12 KB";
    EXPECT_GE(longest, 2) << "at least two lessons between 48 KB and 64,000 bytes";
    EXPECT_GT(notes, 33);
    EXPECT_GT(continuations, 5);
    EXPECT_GT(withDigits, 100);
    EXPECT_GT(withBrackets, 30);
    EXPECT_GT(withLatin, 30);
}

TEST(Book, TheContentsListEveryLessonByItsTitle) {
    BYTE* contents = LoadLessonText(ContentsLessonNumber, nullptr);
    ASSERT_NE(contents, nullptr);
    const BYTE* entry = contents;
    for (int n = 1; n <= 33; ++n) {
        SCOPED_TRACE("entry " + std::to_string(n));
        ASSERT_NE(entry[2], 0);
        EXPECT_EQ(entry[0] | (entry[1] << 8), 0x4000 + n);
        EXPECT_EQ(entry[2], 0x81);
        EXPECT_EQ(entry[3], 1);
        const std::string title(reinterpret_cast<const char*>(entry + 4));
        EXPECT_GE(title.size(), 16u);
        EXPECT_LE(title.size(), 44u);
        EXPECT_EQ(title, Load(n).texts[0]) << "the lesson's own title";
        entry += 4 + title.size() + 1;
    }
    EXPECT_EQ(entry[2], 0) << "33 entries, then the terminator";
    std::free(contents);
}

}  // namespace
