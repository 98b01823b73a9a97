// Every one of the 34 resources of the real book, as the program will embed them.
#include "book/lesson_text.h"
#include "tests/book/resource_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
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
}

// The book is written with the seven kinds of record the format documents, each of them used,
// and notes that carry on the note before them; a stray kind means a slip in a source.
TEST(RealBook, UsesEveryDocumentedRecordKindAndNoOther) {
    const std::set<std::pair<int, int>> documented = {
        {0xDC, 0x00}, {0xD2, 0x00}, {0xD1, 0x00}, {0xB1, 0x00}, {0xB2, 0x40}, {0xC7, 0xAC}, {0xC7, 0xD2}};
    std::set<std::pair<int, int>> used;
    int continuations = 0;
    for (int n = 1; n <= 33; ++n) {
        SCOPED_TRACE("lesson " + std::to_string(n));
        const Bytes lesson = ExpandResource(LessonPath(REAL_BOOK_DIR, n), n, n);
        for (const ParagraphRecord& r : Records(lesson)) {
            EXPECT_TRUE(documented.count({r.style, r.param})) << "record at " << r.offset << ": style 0x"
                                                              << std::hex << int(r.style) << ", param 0x" << int(r.param);
            used.insert({r.style, r.param});
            if (r.style == 0xB2 && r.length > 0 && r.text[0] == ' ') ++continuations;
        }
    }
    EXPECT_EQ(used, documented);
    EXPECT_GT(continuations, 0);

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
