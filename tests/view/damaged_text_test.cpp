// Damaged lesson bytes, as the layout's fuzz target found them: laid out within the text,
// every line reachable by the walks that stop at a zero flags byte.
#include "book/lesson_resource.h"
#include "tests/book/as_loaded.h"
#include "view_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class DamagedTextTest : public ViewTest {
protected:
    // Every line of the table lies inside the data and carries non-zero flags.
    void ExpectLinesWithin(size_t size) {
        for (int i = 0; i < view->lineCount; ++i) {
            const LineRecord& line = view->lines[i];
            EXPECT_NE(line.flags, 0) << "line " << i;
            EXPECT_LE(line.textOffset + line.length, static_cast<int>(size)) << "line " << i;
            EXPECT_GE(line.textOffset, 2) << "line " << i;
        }
    }
};

TEST_F(DamagedTextTest, ALessonCutShortInsideItsLastRecordEndsWithThatRecord) {
    // 38 bytes: one record whose text runs to the end, without its 0 or the final style 0.
    const std::string data = std::string("\xB1\x00", 2) + std::string(36, 'a');
    BYTE* text = AsLoaded(data);
    ASSERT_NE(text, nullptr);
    MakeView(0, 0, 240, 100);
    ASSERT_EQ(LayoutText(view, text, true), LayoutDone);
    EXPECT_EQ(view->lineCount, 1);
    ExpectLinesWithin(data.size());
}

TEST_F(DamagedTextTest, AStyleOfSpaceAfterAloneKeepsEveryLineInTheTable) {
    // The style 0x80 has no font or alignment bits: without its blank-slot bit a line's flags
    // would be 0, the table's end mark, and every walk would stop there.
    MakeView(0, 0, 60, 100);
    ASSERT_EQ(Layout({{0x80, 0, "aaaa bbbb cccc dddd"}, {0x80, 0, "eeee"}}), LayoutDone);
    ASSERT_EQ(view->lineCount, 3);
    ExpectLinesWithin(22 + 7);
    EXPECT_EQ(view->visualLineCount, 4) << "one blank slot, after the first paragraph";
    EXPECT_EQ(ScrollToOffset(view, view->lines[2].textOffset), 1) << "the walk reaches the last line";
}

TEST_F(DamagedTextTest, FuzzFindingsStayWithinTheirText) {
    struct Finding {
        const char* what;
        std::string bytes;
    };
    const Finding findings[] = {
        {"a rule with text, then a hanging paragraph of style 0x80 cut short",
         std::string("\xFF\x60\xB0\x00\x80\xD8\x9C\x68\xFF\x26", 10)},
        {"two letter-code paragraphs, the second without its 0",
         std::string("\xB1\x00" "cihvn hpbw wnlv gazjx cgpgjy hoh yjdt tf\x00\xB1\x00" "btembga en", 55)},
    };
    for (const Finding& finding : findings) {
        SCOPED_TRACE(finding.what);
        for (int width : {226, 1, 7, 61}) {
            BYTE* text = AsLoaded(finding.bytes);
            ASSERT_NE(text, nullptr);
            DestroyReadingView(view);
            MakeView(0, 0, width, 100);
            ASSERT_EQ(LayoutText(view, text, true), LayoutDone);
            ExpectLinesWithin(finding.bytes.size());
        }
    }
}

}  // namespace
