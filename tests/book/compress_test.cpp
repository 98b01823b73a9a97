#include "book/lesson_resource.h"
#include "tests/book/reference_decoder.h"
#include "tools/bookc/book.h"
#include "tools/bookc/compress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Walks a stream token by token and checks that each is one the format defines in its
// canonical use: back-references within the window and behind the output, literal runs of
// 1 to 8 bytes.
void ExpectWellFormedTokens(const Bytes& stream) {
    size_t produced = 0;
    for (size_t i = 0; i < stream.size();) {
        const uint8_t c = stream[i++];
        if (c >= 1 && c <= 8) {
            ASSERT_LE(i + c, stream.size());
            i += c;
            produced += c;
        } else if (c >= 0x80 && c < 0xC0) {
            ASSERT_LT(i, stream.size());
            const unsigned v = (c << 8) | stream[i++];
            const size_t distance = (v >> 3) & 0x7FF;
            ASSERT_GE(distance, 1u);
            ASSERT_LE(distance, produced);
            produced += (v & 7) + 3;
        } else {
            produced += c >= 0xC0 ? 2 : 1;
        }
    }
}

// Round trip through both the program's expansion and the tests' own decoder.
void ExpectRoundTrip(const Bytes& text, const char* what) {
    SCOPED_TRACE(what);
    const Bytes stream = bookc::CompressPalmDoc(text.data(), text.size());
    ExpectWellFormedTokens(stream);
    EXPECT_EQ(booktest::ReferenceDecode(stream, text.size()), text);
    int status = 0;
    BYTE* expanded = UnCompress(stream.data(), static_cast<int>(stream.size()), static_cast<int>(text.size()), &status);
    ASSERT_NE(expanded, nullptr);
    EXPECT_EQ(Bytes(expanded, expanded + text.size()), text);
    std::free(expanded);
}

Bytes Repeat(const std::string& unit, size_t size) {
    Bytes out;
    while (out.size() < size) out.insert(out.end(), unit.begin(), unit.end());
    out.resize(size);
    return out;
}

TEST(CompressPalmDoc, RoundTripsEveryKindOfInput) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes noise(65535);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(byte(random));
    Bytes headerBytes;  // the bytes that need literal runs, alone and mixed
    for (int i = 0; i < 3000; ++i) headerBytes.push_back(static_cast<uint8_t>(i % 3 == 0 ? 1 + i % 8 : 0x80 + i % 128));
    Bytes hebrewLike;  // letter code with spaces, punctuation and record headers
    std::uniform_int_distribution<int> letter(0x61, 0x7B);
    for (int i = 0; i < 40000; ++i) {
        if (i % 300 == 0) hebrewLike.insert(hebrewLike.end(), {0, 0xB1, 0x00});
        hebrewLike.push_back(i % 6 == 5 ? ' ' : static_cast<uint8_t>(letter(random)));
    }
    Bytes zeros(5000, 0);
    Bytes spaces(777, ' ');

    ExpectRoundTrip(Bytes{'a'}, "a single byte");
    ExpectRoundTrip(Bytes{' ', 'a'}, "one space pair");
    ExpectRoundTrip(Bytes{' '}, "a space at the very end");
    ExpectRoundTrip(noise, "random bytes, the largest text");
    ExpectRoundTrip(headerBytes, "bytes that need literal runs");
    ExpectRoundTrip(hebrewLike, "letter-code text");
    ExpectRoundTrip(zeros, "zero bytes");
    ExpectRoundTrip(spaces, "spaces only");
    ExpectRoundTrip(Repeat("abcdefghijklmnop", 9000), "a pattern longer than a match");
    ExpectRoundTrip(Repeat("ab", 101), "a pattern shorter than a match");
}

TEST(CompressPalmDoc, FindsMatchesAcrossTheWindowButNotBeyondIt) {
    // Two copies of a 1,000-byte block of noise: the second copy is within the window and
    // must come out almost entirely as back-references.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0x20, 0x7E);
    Bytes block(1000);
    for (uint8_t& b : block) b = static_cast<uint8_t>(byte(random));
    Bytes twice = block;
    twice.insert(twice.end(), block.begin(), block.end());
    const Bytes once = bookc::CompressPalmDoc(block.data(), block.size());
    const Bytes both = bookc::CompressPalmDoc(twice.data(), twice.size());
    EXPECT_LT(both.size() - once.size(), 1000u * 2 / 10 + 4) << "the repeat should cost 2 bytes per 10";

    // With 3,000 bytes of other noise between the copies, nothing can be found again.
    Bytes apart = block;
    Bytes gap(3000);
    for (uint8_t& b : gap) b = static_cast<uint8_t>(byte(random));
    apart.insert(apart.end(), gap.begin(), gap.end());
    apart.insert(apart.end(), block.begin(), block.end());
    ExpectRoundTrip(apart, "a repeat beyond the window");
}

TEST(PackResource, WritesTheResourceLayout) {
    const Bytes text = {0xB1, 0x00, 'a', 'b', 0x00, 0x00, 0x00, 0x00};
    const Bytes resource = bookc::PackResource(text, 7, 7);
    ASSERT_GE(resource.size(), 14u);
    const size_t c = (resource[6] << 8) | resource[7];
    EXPECT_EQ(resource.size(), 10 + c + 4);
    EXPECT_EQ((resource[0] << 8) | resource[1], static_cast<int>(c + 8)) << "block length = C + 8";
    EXPECT_EQ((resource[2] << 8) | resource[3], 7);
    EXPECT_EQ((resource[4] << 8) | resource[5], 7);
    EXPECT_EQ((resource[8] << 8) | resource[9], static_cast<int>(text.size()));
    EXPECT_EQ(Bytes(resource.end() - 4, resource.end()), Bytes(4, 0));
    int status = 0;
    BYTE* expanded = ExpandBlock(resource.data() + 6, (resource[0] << 8) | resource[1], &status);
    ASSERT_NE(expanded, nullptr);
    EXPECT_EQ(Bytes(expanded, expanded + text.size()), text);
    std::free(expanded);

    EXPECT_THROW(bookc::PackResource(Bytes(65536, 'a'), 1, 1), std::length_error);
    EXPECT_THROW(bookc::PackResource(Bytes{}, 1, 1), std::length_error);
}

}  // namespace
