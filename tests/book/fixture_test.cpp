// The compiled fixture book, read as the bytes the resource table will hold.
#include "book/lesson_text.h"
#include "tests/book/resource_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace booktest;

TEST(FixtureBook, LessonsRoundTripWithEveryRecordKind) {
    const Bytes lesson = ExpandResource(LessonPath(BOOK_FIXTURE_DIR, 1), 1, 1);
    ASSERT_GE(CheckLessonText(lesson.data(), static_cast<int>(lesson.size())), 0);
    EXPECT_EQ(Bytes(lesson.end() - 3, lesson.end()), Bytes(3, 0)) << "a stored lesson ends with three zeros";
    const std::vector<ParagraphRecord> records = Records(lesson);
    std::vector<std::pair<int, int>> kinds;
    for (const ParagraphRecord& r : records) kinds.emplace_back(r.style, r.param);
    const std::vector<std::pair<int, int>> expected = {
        {0xDC, 0x00}, {0xD2, 0x00}, {0xB1, 0x00}, {0xC7, 0xAC}, {0xD1, 0x00}, {0xB1, 0x00},
        {0xC7, 0xD2}, {0xB2, 0x40}, {0xB2, 0x40}, {0xB2, 0x40}, {0x8A, 0x84}, {0xC7, 80},
    };
    EXPECT_EQ(kinds, expected);
    ASSERT_EQ(records.size(), expected.size());
    EXPECT_TRUE(IsContinuation(&records[8]));
    EXPECT_FALSE(IsContinuation(&records[7]));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[10].text)), "Plain text, in reading order.");
    // "הגינה הקטנה" in display order: the last word first, each reversed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[0].text)), "\x65\x71\x69\x78\x65 \x65\x71\x6A\x63\x65");

    for (int n = 2; n <= 3; ++n) {
        const Bytes other = ExpandResource(LessonPath(BOOK_FIXTURE_DIR, n), n, n);
        EXPECT_GE(CheckLessonText(other.data(), static_cast<int>(other.size())), 0);
        ASSERT_FALSE(Records(other).empty());
        EXPECT_TRUE(IsTitleStyle(Records(other)[0].style));
    }
}

TEST(FixtureBook, ContentsRoundTrips) {
    const Bytes contents = ExpandResource(fs::path(BOOK_FIXTURE_DIR) / "contents.bin", 1, 255);
    ASSERT_GE(contents.size(), 5u);
    EXPECT_EQ(Bytes(contents.end() - 5, contents.end()), Bytes(5, 0));
    EXPECT_EQ(contents[0] | (contents[1] << 8), 0x4001);
    EXPECT_EQ(contents[2], 0x81);
    EXPECT_EQ(contents[3], 1);
}


}  // namespace
