#include "book/lesson_text.h"
#include "book/record_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RuleCase {
    int param;
    int width;
    int expected;
    const char* fault;
};

const RuleCase kRuleCases[] = {
    {0, 240, 0, "parameter 0 is no line at all"},
    {1, 240, 1, "small parameters are pixels"},
    {160, 240, 160, "160 is still pixels"},
    {160, 100, 100, "pixels are capped at the width"},
    {161, 240, 4, "161 is 2 % (of 240, truncated)"},
    {172, 240, 57, "172 is 24 %, the book's short rule"},
    {210, 240, 240, "210 is the full width"},
    {210, 239, 239, "percent rounding must not lose the full width"},
    {255, 240, 240, "190 % is capped at the width"},
    {200, 0, 0, "a view with no width has no rule"},
};

TEST(RuleLength, Table) {
    for (const RuleCase& c : kRuleCases) EXPECT_EQ(RuleLength(c.param, c.width), c.expected) << c.fault;
}

TEST(StyleBits, AlignmentRuleTitleAndHang) {
    EXPECT_TRUE(IsRuleRecord(0xC7));
    EXPECT_FALSE(IsRuleRecord(0xB6)) << "two of the three low bits are a text record";
    EXPECT_EQ(StyleAlignmentOf(0xB1), AlignRight);
    EXPECT_EQ(StyleAlignmentOf(0xD1), AlignCentre);
    EXPECT_EQ(StyleAlignmentOf(0x61), AlignLeft) << "both alignment bits read as left";
    EXPECT_EQ(ParamIndentOf(0x7F), 63);
    EXPECT_EQ(ParamHangOf(0x7F), 1);
    EXPECT_EQ(ParamHangOf(0xC0), 3);
    EXPECT_TRUE(IsTitleStyle(0xDC));
    EXPECT_TRUE(IsTitleStyle(0xCC));
    EXPECT_FALSE(IsTitleStyle(0xD2));
    EXPECT_TRUE(IsSubtitleStyle(0xD1));
    EXPECT_FALSE(IsSubtitleStyle(0xB1));
}

std::vector<BYTE> Text(std::initializer_list<int> bytes) {
    std::vector<BYTE> out;
    for (int b : bytes) out.push_back(static_cast<BYTE>(b));
    return out;
}

TEST(ReadParagraph, WalksRecordsToTheEndMark) {
    const std::vector<BYTE> text = Text({0xDC, 0x00, 'a', 'b', 0, 0xC7, 0xAC, 0, 0xB2, 0x40, ' ', 'c', 0, 0xB2, 0x40, 'd', 0,
                                         0, 0, 0, 0});
    std::vector<ParagraphRecord> records;
    ParagraphRecord record;
    for (int offset = 0; ReadParagraph(text.data(), offset, &record); offset = NextParagraphOffset(&record))
        records.push_back(record);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].style, 0xDC);
    EXPECT_EQ(records[0].length, 2);
    EXPECT_EQ(records[1].offset, 5);
    EXPECT_TRUE(IsRuleRecord(records[1].style));
    EXPECT_EQ(records[1].length, 0);
    EXPECT_EQ(records[2].offset, 8);
    EXPECT_TRUE(IsContinuation(&records[2]));
    EXPECT_FALSE(IsContinuation(&records[3]));
    EXPECT_EQ(CheckLessonText(text.data(), static_cast<int>(text.size())), 17);

    // The in-place walk of record_walk.h visits the same records.
    size_t visited = 0;
    for (const BYTE* r = text.data(); *r; r = NextRecord(r), ++visited) {
        ASSERT_LT(visited, records.size());
        EXPECT_EQ(r - text.data(), records[visited].offset);
    }
    EXPECT_EQ(visited, records.size());

    const std::vector<BYTE> empty = Text({0, 0, 0, 0});
    EXPECT_FALSE(ReadParagraph(empty.data(), 0, &record)) << "a first style byte of 0 means no records";
}

TEST(CheckLessonText, RefusesDamage) {
    struct Case {
        std::vector<BYTE> text;
        int expected;
        const char* fault;
    };
    const Case cases[] = {
        {Text({0xB1, 0, 'a', 0, 0, 0, 0}), 4, "well formed"},
        {Text({0, 0, 0}), 0, "no records"},
        {Text({0xB1, 0, 'a', 'b'}), -1, "text without its terminator"},
        {Text({0xB1, 0, 'a', 0}), -1, "no end mark"},
        {Text({0xB1, 0}), -1, "a record cut after its header"},
        {Text({0xC7, 0xAC, 'x', 0, 0, 0, 0}), -1, "a rule with text"},
        {Text({}), -1, "nothing at all"},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckLessonText(c.text.data(), static_cast<int>(c.text.size())), c.expected) << c.fault;
}

}  // namespace
