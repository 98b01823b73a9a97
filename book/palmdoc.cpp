#include "book/palmdoc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The largest a single token can consume and produce: a literal run reads 9 stream bytes,
// a back-reference writes 10 output bytes.
constexpr ptrdiff_t MaxTokenInput = 9;
constexpr ptrdiff_t MaxTokenOutput = PalmDocMaxMatch;

ptrdiff_t Smaller(ptrdiff_t a, ptrdiff_t b) { return a < b ? a : b; }

// How many of the 8 bytes at p, from the first, are plain-byte tokens (0x00, 0x09..0x7F).
ptrdiff_t PlainPrefix(const BYTE* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__GNUC__)
    uint64_t w;
    std::memcpy(&w, p, 8);
    constexpr uint64_t High = 0x8080808080808080ull;
    // With bit 7 clear, adding 0x7F sets it for 1..0x7F and adding 0x77 for 9..0x7F, with
    // no carry into the next byte: bytes 1..8 are those that get bit 7 from the first only.
    const uint64_t low = w & ~High;
    const uint64_t runMark = (low + 0x7F7F7F7F7F7F7F7Full) & ~(low + 0x7777777777777777ull);
    const uint64_t token = (w | runMark) & High;
    return token ? __builtin_ctzll(token) / 8 : 8;
#else
    ptrdiff_t n = 0;
    while (n < 8 && (p[n] == 0 || (p[n] >= 9 && p[n] < 0x80))) ++n;
    return n;
#endif
}

}  // namespace

int ExpandPalmDoc(const BYTE* source, int compressedLength, BYTE* output, int expandedLength) {
    if (!source || !output || expandedLength <= 0) return 0;
    const BYTE* in = source;
    const BYTE* const inEnd = source + (compressedLength > 0 ? compressedLength : 0);
    BYTE* out = output;
    BYTE* const outEnd = output + expandedLength;

    // Bulk phase: while both buffers have room for what one round below can use (eight plain
    // bytes, then the largest token), no token needs a bound check of its own. Plain bytes are
    // found eight at a time and copied as a block; fewer than eight means the byte after them
    // is another kind of token, which is taken at once. Literal runs and back-references are
    // copied as fixed-size blocks (the bytes written past a short token are overwritten by the
    // next), and only a back-reference's distance is checked against what has been produced.
    while (inEnd - in >= 8 + MaxTokenInput && outEnd - out >= 8 + MaxTokenOutput) {
        const ptrdiff_t plain = PlainPrefix(in);
        std::memcpy(out, in, 8);
        out += plain;
        in += plain;
        if (plain == 8) continue;
        const unsigned c = *in++;
        if (c >= 0x80 && c < 0xC0) {
            const unsigned v = (c << 8) | *in++;
            const ptrdiff_t distance = (v >> 3) & 0x7FF;
            const ptrdiff_t count = (v & 7) + PalmDocMinMatch;
            if (distance == 0 || distance > out - output) return PalmDocBadToken;
            const BYTE* from = out - distance;
            if (distance >= 8) {
                // The second part may read what the first just wrote: that is the
                // repetition a distance of 8 or 9 asks for.
                std::memcpy(out, from, 8);
                std::memcpy(out + 8, from + 8, 2);
            } else if (distance == 1) {
                std::memset(out, from[0], MaxTokenOutput);
            } else {
                for (ptrdiff_t k = 0; k < count; ++k) out[k] = from[k];
            }
            out += count;
        } else if (c >= 0xC0) {
            out[0] = ' ';
            out[1] = static_cast<BYTE>(c ^ 0x80);
            out += 2;
        } else {
            // A literal run: the only token left, as plain bytes were taken above.
            std::memcpy(out, in, 8);
            out += c;
            in += c;
        }
    }

    // Last few tokens: every read and write is checked, and a token stops early when the
    // output is full.
    while (out < outEnd && in < inEnd) {
        const unsigned c = *in++;
        if (c >= 1 && c <= 8) {
            const ptrdiff_t n = Smaller(c, outEnd - out);
            if (inEnd - in < n) return PalmDocBadToken;
            std::memcpy(out, in, static_cast<size_t>(n));
            out += n;
            in += n;
        } else if (c < 0x80) {
            *out++ = static_cast<BYTE>(c);
        } else if (c >= 0xC0) {
            *out++ = ' ';
            if (out < outEnd) *out++ = static_cast<BYTE>(c ^ 0x80);
        } else {
            if (in == inEnd) return PalmDocBadToken;
            const unsigned v = (c << 8) | *in++;
            const ptrdiff_t distance = (v >> 3) & 0x7FF;
            if (distance == 0 || distance > out - output) return PalmDocBadToken;
            const ptrdiff_t n = Smaller((v & 7) + PalmDocMinMatch, outEnd - out);
            const BYTE* from = out - distance;
            for (ptrdiff_t k = 0; k < n; ++k) out[k] = from[k];
            out += n;
        }
    }
    return static_cast<int>(out - output);
}
