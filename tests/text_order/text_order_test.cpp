// Reading order and display order turned into each other by the device's one set of rules.
#include "device/testing.h"
#include "device/text_order.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::u16string ToDisplay(const std::u16string& reading) {
    std::u16string out(reading.size(), u'?');
    EXPECT_TRUE(ReorderToDisplayW(reading.data(), static_cast<int>(reading.size()), out.data(), nullptr, nullptr));
    return out;
}

std::u16string ToReading(const std::u16string& display) {
    std::u16string out(display.size(), u'?');
    EXPECT_TRUE(ReorderToReadingW(display.data(), static_cast<int>(display.size()), out.data(), nullptr, nullptr));
    return out;
}

struct OrderCase {
    const char* what;
    std::u16string reading;
    std::u16string display;  // left to right as the screen shows it
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.what; }

class OrderTable : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderTable, DisplaysAndReadsBack) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(ToDisplay(c.reading), c.display);
    EXPECT_EQ(ToReading(c.display), c.reading);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OrderTable,
    ::testing::Values(
        OrderCase{"Hebrew alone is reversed, its brackets mirrored", u"(אב) [ג] <ד>", u"<ד> [ג] (בא)"},
        OrderCase{"numbers after letters joined by hyphens", u"מ-18 ל-25", u"25-ל 18-מ"},
        OrderCase{"a Latin word keeps its order", u"ענני CUMULUS גבוהים", u"םיהובג CUMULUS יננע"},
        OrderCase{"a thousands comma inside brackets", u"(כ-36,000 רגל)", u"(לגר 36,000-כ)"},
        OrderCase{"a numbered mark", u"1. הערה", u"הרעה .1"},
        OrderCase{"a group of Latin words with digits", u"נכתב FEW025 SCT040 BKN100.", u".FEW025 SCT040 BKN100 בתכנ"},
        OrderCase{"a list of Latin words", u"א CIRRUS, CIRROCUMULUS ב", u"ב CIRRUS, CIRROCUMULUS א"},
        OrderCase{"a Latin word with a bracketed gloss", u"סימן L (LOW) כאן", u"ןאכ L (LOW) ןמיס"},
        OrderCase{"a formula in brackets reads as it stands", u"ודאי (C = 1) שם", u"םש (C = 1) יאדו"},
        OrderCase{"a number before its unit reads first", u"של 12 UTC היום", u"םויה UTC 12 לש"},
        OrderCase{"a number and unit in brackets", u"מעלות (273 K) כאן", u"ןאכ (K 273) תולעמ"},
        OrderCase{"a numbered Latin mark", u"1. CSA: אקלים", u"םילקא :CSA .1"},
        OrderCase{"numbers with signs after them", u"הן 2+, 4-, 0 ו", u"ו 0 ,-4 ,+2 ןה"},
        OrderCase{"a range and percentages", u"בין 1013-990 ו-90%", u"90%-ו 1013-990 ןיב"},
        OrderCase{"a Latin sentence stays one run", u"CUMULUS HUMILIS", u"CUMULUS HUMILIS"}));

TEST(TextOrder, OrderAndLevelsNameWhereEachUnitWent) {
    const std::u16string reading = u"אב 12";
    std::u16string display(reading.size(), u'?');
    std::vector<int> order(reading.size(), -1);
    std::vector<BYTE> levels(reading.size(), 0);
    ASSERT_TRUE(ReorderToDisplayW(reading.data(), 5, display.data(), order.data(), levels.data()));
    EXPECT_EQ(display, u"12 בא");
    EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 0, 1}));
    EXPECT_EQ(levels, (std::vector<BYTE>{1, 1, 1, 2, 2}));
    std::vector<int> back(display.size(), -1);
    ASSERT_TRUE(ReorderToReadingW(display.data(), 5, display.data(), back.data(), levels.data()));
    EXPECT_EQ(display, reading) << "in place";
    EXPECT_EQ(back, (std::vector<int>{3, 4, 2, 1, 0}));
    EXPECT_EQ(levels, (std::vector<BYTE>{2, 2, 1, 1, 1}));
}

TEST(TextOrder, ASurrogatePairMovesAsOneCharacter) {
    const std::u16string reading = u"א \U0001F600 ב";
    EXPECT_EQ(ToDisplay(reading), u"ב \U0001F600 א");
    EXPECT_EQ(ToReading(ToDisplay(reading)), reading);
    const std::u16string lone = u"א \xD83D ב";  // a high surrogate without its pair stays one unit
    EXPECT_EQ(ToDisplay(lone), u"ב \xD83D א");
}

// Lines are resolved in pieces cut between Hebrew letters: on random lines of letters, numbers,
// brackets, marks and embeddings, the pieces give what resolving each line whole gives.
TEST(TextOrder, PiecesGiveTheLevelsOfTheWholeLine) {
    const std::u16string alphabet = u"\u05D0\u05D1\u05D2\u05DD\u05EA" u"ABCZ" u"0159" u"     " u"()[]{}<>"
                                    u".,:;-+%/=*'\"?!\t" u"\u05B8\u0627\u0661\u202B\u202C\u2067\u2069\u200F\u200E\u200D";
    std::mt19937 random(15);
    for (int round = 0; round < 20000; ++round) {
        std::u16string text(random() % 48, u' ');
        for (char16_t& u : text) u = alphabet[random() % alphabet.size()];
        const int n = static_cast<int>(text.size());
        for (auto reorder : {ReorderToDisplayW, ReorderToReadingW}) {
            std::u16string whole(text.size(), u'?'), pieces(text.size(), u'?');
            std::vector<int> wholeOrder(text.size()), piecesOrder(text.size());
            std::vector<BYTE> wholeLevels(text.size()), piecesLevels(text.size());
            device::testing::SetTextOrderInPieces(false);
            ASSERT_TRUE(reorder(text.data(), n, whole.data(), wholeOrder.data(), wholeLevels.data()));
            device::testing::SetTextOrderInPieces(true);
            ASSERT_TRUE(reorder(text.data(), n, pieces.data(), piecesOrder.data(), piecesLevels.data()));
            ASSERT_EQ(pieces, whole) << "round " << round;
            ASSERT_EQ(piecesOrder, wholeOrder) << "round " << round;
            ASSERT_EQ(piecesLevels, wholeLevels) << "round " << round;
        }
    }
}

TEST(TextOrder, BadArgumentsWriteNothing) {
    std::u16string out = u"xyz";
    EXPECT_FALSE(ReorderToDisplayW(nullptr, 3, out.data(), nullptr, nullptr));
    EXPECT_FALSE(ReorderToReadingW(u"abc", 3, nullptr, nullptr, nullptr));
    EXPECT_FALSE(ReorderToReadingW(u"abc", -1, out.data(), nullptr, nullptr));
    EXPECT_EQ(out, u"xyz");
    EXPECT_TRUE(ReorderToDisplayW(u"", 0, out.data(), nullptr, nullptr));
    EXPECT_EQ(out, u"xyz");
}

}  // namespace
