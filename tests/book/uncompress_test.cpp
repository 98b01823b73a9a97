#include "book/lesson_resource.h"
#include "book/palmdoc.h"
#include "device/msgbox.h"
#include "device/testing.h"
#include "tests/book/reference_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(std::initializer_list<int> values) {
    Bytes bytes;
    for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

Bytes S(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Every message box shown while a test runs, answered with OK.
class UnCompressTest : public ::testing::Test {
protected:
    void SetUp() override {
        device::testing::SetMessageBoxResponder([this](const std::u16string& text, const std::u16string&, UINT type) {
            boxes.push_back(text);
            types.push_back(type);
            return IDOK;
        });
    }
    void TearDown() override { device::testing::SetMessageBoxResponder({}); }

    std::vector<std::u16string> boxes;
    std::vector<UINT> types;
};

struct StreamCase {
    const char* fault;            // what an implementation that fails this case gets wrong
    Bytes stream;
    int compressedLength;         // -1: the whole stream
    int expandedLength;
    std::optional<Bytes> result;  // none: refused with status 5
};

const StreamCase kStreamCases[] = {
    {"0x00 and 0x09 are data, not tokens", B({0x41, 0x00, 0x09, 0x7F}), -1, 4, B({0x41, 0x00, 0x09, 0x7F})},
    {"a literal run copies token-like bytes raw", B({0x03, 0x80, 0x01, 0xC5, 0x42}), -1, 4, B({0x80, 0x01, 0xC5, 0x42})},
    {"count 10 at distance 1 repeats one byte", B({'x', 0x80, 0x0F}), -1, 11, S("xxxxxxxxxxx")},
    {"a count longer than the distance repeats the pattern", B({'a', 'b', 0x80, 0x13}), -1, 8, S("abababab")},
    {"distance and count come from the right bits", B({'a', 'b', 'c', 'd', 0x80, 0x20}), -1, 7, S("abcdabc")},
    {"a space pair is a space and the byte with bit 7 cleared", B({0xE1, 0xC0, 0xFF}), -1, 6, B({' ', 'a', ' ', 0x40, ' ', 0x7F})},
    {"a space pair with one byte left gives the space only", B({0x41, 0xE1}), -1, 2, S("A ")},
    {"tokens after the last byte are ignored", B({0x41, 0x42, 0x80}), -1, 2, S("AB")},
    {"a literal run stops when the output is full", B({0x05, 'a', 'b', 'c', 'd', 'e'}), -1, 3, S("abc")},
    {"a literal run cut by the full output needs no bytes beyond it", B({0x05, 'a', 'b'}), -1, 2, S("ab")},
    {"a back-reference stops when the output is full", B({'a', 0x80, 0x0F}), -1, 4, S("aaaa")},
    {"stream bytes beyond the compressed length are not read", B({'a', 'b', 'c'}), 2, 3, std::nullopt},
    {"a stream that ends early is an error", B({0x41}), -1, 2, std::nullopt},
    {"an empty stream is an error", B({0x41}), 0, 1, std::nullopt},
    {"a back-reference of distance 0 is refused", B({0x41, 0x80, 0x07}), -1, 5, std::nullopt},
    {"a back-reference before the output's start is refused", B({0x41, 0x80, 0x10}), -1, 4, std::nullopt},
    {"a literal run past the stream's end is refused", B({0x04, 'a', 'b'}), -1, 4, std::nullopt},
    {"a literal run past the compressed length is refused", B({0x03, 'a', 'b', 'c'}), 3, 3, std::nullopt},
    {"a back-reference cut in half is refused", B({0x41, 0x80}), -1, 4, std::nullopt},
    {"a back-reference cut by the compressed length is refused", B({0x41, 0x80, 0x08}), 2, 4, std::nullopt},
};

TEST_F(UnCompressTest, StreamTable) {
    for (const StreamCase& c : kStreamCases) {
        SCOPED_TRACE(c.fault);
        boxes.clear();
        const int length = c.compressedLength < 0 ? static_cast<int>(c.stream.size()) : c.compressedLength;
        int status = 77;
        BYTE* text = UnCompress(c.stream.data(), length, c.expandedLength, &status);
        if (c.result) {
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(Bytes(text, text + c.expandedLength), *c.result);
            // Zero after the data, so that walks over damaged records stop inside the buffer.
            EXPECT_EQ(Bytes(text + c.expandedLength, text + c.expandedLength + LessonTextPadding),
                      Bytes(LessonTextPadding, 0));
            EXPECT_EQ(status, 77) << "success must leave the status alone";
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(status, LoadStatusExpandError);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], u"UnCompress() buffer error!");
            EXPECT_EQ(types[0], static_cast<UINT>(MB_OK));
        }
        // The tests' own decoder must agree on every case, or the table itself is wrong.
        const Bytes limited(c.stream.begin(), c.stream.begin() + length);
        EXPECT_EQ(booktest::ReferenceDecode(limited, static_cast<size_t>(c.expandedLength)), c.result);
        std::free(text);
    }
}

TEST_F(UnCompressTest, NoLengthOrNoSourceIsStatus4WithoutAMessage) {
    const Bytes stream = B({0x41});
    int status = 0;
    EXPECT_EQ(UnCompress(stream.data(), 1, 0, &status), nullptr);
    EXPECT_EQ(status, LoadStatusNoLength);
    status = 0;
    EXPECT_EQ(UnCompress(nullptr, 1, 1, &status), nullptr);
    EXPECT_EQ(status, LoadStatusNoLength);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(UnCompress(stream.data(), 1, 0, nullptr), nullptr) << "a null status must be allowed";
}

struct BlockCase {
    const char* fault;
    Bytes block;
    int blockLength;  // -1: the whole block
    int status;       // 0: expands
};

const BlockCase kBlockCases[] = {
    {"a well-formed block expands", B({0, 2, 0, 2, 'h', 'i', 0, 0, 0, 0}), -1, 0},
    {"a block that ends with its stream expands", B({0, 2, 0, 2, 'h', 'i'}), -1, 0},
    {"a block shorter than 5 bytes is bad", B({0, 1, 0, 1}), -1, LoadStatusBadBlock},
    {"a compressed length of 0 is bad", B({0, 0, 0, 1, 'a'}), -1, LoadStatusBadBlock},
    {"a compressed length beyond the block is bad", B({0, 9, 0, 1, 'a', 0, 0, 0, 0}), -1, LoadStatusBadBlock},
    {"an expanded length of 0 is status 4", B({0, 1, 0, 0, 'a'}), -1, LoadStatusNoLength},
    {"lengths are big-endian", B({0, 1, 0, 3, 'a'}), -1, LoadStatusExpandError},
};

TEST_F(UnCompressTest, BlockTable) {
    for (const BlockCase& c : kBlockCases) {
        SCOPED_TRACE(c.fault);
        int status = 0;
        const int length = c.blockLength < 0 ? static_cast<int>(c.block.size()) : c.blockLength;
        BYTE* text = ExpandBlock(c.block.data(), length, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(text != nullptr, c.status == 0);
        std::free(text);
    }
}

// Streams built from tokens that are mostly valid, so that they run long enough to reach
// the bulk copy paths, with a damaged token now and then.
Bytes RandomStream(std::mt19937& random, size_t tokens, bool damage) {
    Bytes stream;
    size_t produced = 0;
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t t = 0; t < tokens; ++t) {
        const int k = kind(random);
        if (k < 35) {
            int c = byte(random) & 0x7F;
            if (c >= 1 && c <= 8) c = 0;
            stream.push_back(static_cast<uint8_t>(c));
            produced += 1;
        } else if (k < 50) {
            const int n = 1 + byte(random) % 8;
            stream.push_back(static_cast<uint8_t>(n));
            for (int i = 0; i < n; ++i) stream.push_back(static_cast<uint8_t>(byte(random)));
            produced += static_cast<size_t>(n);
        } else if (k < 60) {
            stream.push_back(static_cast<uint8_t>(0xC0 | (byte(random) & 0x3F)));
            produced += 2;
        } else if (produced > 0) {
            size_t distance = 1 + static_cast<size_t>(byte(random) * 8 + byte(random) % 8) % std::min<size_t>(produced, 2047);
            if (k < 75) distance = 1 + static_cast<size_t>(byte(random)) % std::min<size_t>(produced, 12);
            if (damage && k == 99) distance = std::min<size_t>(produced + 1, 2047);
            const unsigned count = static_cast<unsigned>(byte(random)) % 8;
            const unsigned v = 0x8000u | static_cast<unsigned>(distance << 3) | count;
            stream.push_back(static_cast<uint8_t>(v >> 8));
            stream.push_back(static_cast<uint8_t>(v & 0xFF));
            produced += count + 3;
        }
    }
    return stream;
}

TEST_F(UnCompressTest, AgreesWithTheReferenceOnRandomStreams) {
    std::mt19937 random(20240601);
    for (int round = 0; round < 400; ++round) {
        const Bytes stream = RandomStream(random, 50 + static_cast<size_t>(round) * 7, round % 3 == 0);
        // Expanded lengths around what the stream gives, so that both the exact end and
        // the early and late ends are met, and compressed lengths that cut tokens.
        const auto whole = booktest::ReferenceDecodeAll(stream);
        const size_t natural = whole ? whole->size() : stream.size();
        const int lengths[] = {1, 9, 10, 11, static_cast<int>(natural), static_cast<int>(natural) + 1,
                               static_cast<int>(natural) / 2 + 1, static_cast<int>(stream.size())};
        const int cuts[] = {static_cast<int>(stream.size()), static_cast<int>(stream.size()) - 1,
                            static_cast<int>(stream.size()) / 2};
        for (int expanded : lengths) {
            if (expanded <= 0 || expanded > 65535) continue;
            for (int compressed : cuts) {
                if (compressed <= 0) continue;
                const Bytes limited(stream.begin(), stream.begin() + compressed);
                const auto expected = booktest::ReferenceDecode(limited, static_cast<size_t>(expanded));
                // An exact copy of the stream in a buffer of its own size, so that the
                // sanitizer sees any read past the compressed length.
                BYTE* source = static_cast<BYTE*>(std::malloc(static_cast<size_t>(compressed)));
                std::copy(limited.begin(), limited.end(), source);
                int status = 0;
                BYTE* text = UnCompress(source, compressed, expanded, &status);
                ASSERT_EQ(text != nullptr, expected.has_value())
                    << "round " << round << " expanded " << expanded << " compressed " << compressed;
                if (text) {
                    ASSERT_EQ(Bytes(text, text + expanded), *expected) << "round " << round;
                    ASSERT_EQ(text[expanded], 0);
                }
                std::free(text);
                std::free(source);
            }
        }
    }
}

TEST(ExpandPalmDoc, NeverWritesPastTheExpandedLength) {
    // Block copies write more than a short token needs; none of that may land past the end.
    std::mt19937 random(99);
    for (int round = 0; round < 300; ++round) {
        const Bytes stream = RandomStream(random, 20 + static_cast<size_t>(round), false);
        for (int expanded : {1, 7, 10, 17, 64, 333}) {
            Bytes output(static_cast<size_t>(expanded) + 32, 0xEE);
            const int produced = ExpandPalmDoc(stream.data(), static_cast<int>(stream.size()), output.data(), expanded);
            ASSERT_LE(produced, expanded);
            for (size_t i = static_cast<size_t>(expanded); i < output.size(); ++i)
                ASSERT_EQ(output[i], 0xEE) << "round " << round << " expanded " << expanded << " byte " << i;
        }
    }
}

TEST(ExpandPalmDoc, BadTokensAreToldApartFromAShortStream) {
    BYTE out[8];
    const BYTE shortStream[] = {'a', 'b'};
    EXPECT_EQ(ExpandPalmDoc(shortStream, 2, out, 5), 2);
    const BYTE badDistance[] = {'a', 0x80, 0x00};
    EXPECT_EQ(ExpandPalmDoc(badDistance, 3, out, 5), PalmDocBadToken);
}

}  // namespace
