// Every one of the 34 resources of the real book, as the program will embed them.
#include "book/lesson_text.h"
#include "tests/book/resource_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace booktest;

TEST(RealBook, EveryResourceExpandsAndIsWellFormed) {
    int largest = 0;
    for (int n = 1; n <= 33; ++n) {
        SCOPED_TRACE("lesson " + std::to_string(n));
        const Bytes lesson = ExpandResource(LessonPath(REAL_BOOK_DIR, n), n, n);
        ASSERT_FALSE(lesson.empty());
        largest = std::max(largest, static_cast<int>(lesson.size()));
        EXPECT_GE(CheckLessonText(lesson.data(), static_cast<int>(lesson.size())), 0);
        const std::vector<ParagraphRecord> records = Records(lesson);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].style, StyleTitleLetterCode) << "every lesson opens with its title";
    }
    EXPECT_LE(largest, 65535);

    const Bytes contents = ExpandResource(fs::path(REAL_BOOK_DIR) / "contents.bin", 1, 255);
    size_t at = 0;
    for (int n = 1; n <= 33; ++n) {
        ASSERT_LT(at + 4, contents.size());
        EXPECT_EQ(contents[at] | (contents[at + 1] << 8), 0x4000 + n);
        EXPECT_EQ(contents[at + 2], 0x81);
        EXPECT_EQ(contents[at + 3], 1);
        const size_t length = std::string(reinterpret_cast<const char*>(contents.data() + at + 4)).size();
        EXPECT_GT(length, 0u);
        at += 4 + length + 1;
    }
    EXPECT_EQ(Bytes(contents.begin() + static_cast<long>(at), contents.end()), Bytes(5, 0))
        << "33 entries, then the terminator";
}

}  // namespace
