// A PalmDoc decoder of the tests' own, written from the format's description and sharing
// nothing with the program's, so that the compressor and the fast expansion are each held
// against something that was not derived from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace booktest {

// The expansion of stream into exactly size bytes, or nothing when the stream runs out
// first or holds a reference to before the start (distance 0 included) or a token cut off
// by the stream's end. With exact false, whatever the stream gave up to size is returned.
// consumed, when given, receives the number of stream bytes read.
inline std::optional<std::vector<uint8_t>> ReferenceDecode(const std::vector<uint8_t>& stream, size_t size,
                                                           bool exact = true, size_t* consumed = nullptr) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (out.size() < size && i < stream.size()) {
        const uint8_t token = stream[i++];
        if (token >= 0xC0) {
            out.push_back(' ');
            if (out.size() < size) out.push_back(token ^ 0x80);
        } else if (token >= 0x80) {
            if (i >= stream.size()) return std::nullopt;
            const unsigned pair = (token << 8) | stream[i++];
            const size_t back = (pair >> 3) & 0x7FF;
            const size_t count = (pair & 7) + 3;
            if (back == 0 || back > out.size()) return std::nullopt;
            for (size_t k = 0; k < count && out.size() < size; ++k) out.push_back(out[out.size() - back]);
        } else if (token >= 1 && token <= 8) {
            for (unsigned k = 0; k < token && out.size() < size; ++k) {
                if (i >= stream.size()) return std::nullopt;
                out.push_back(stream[i++]);
            }
        } else {
            out.push_back(token);
        }
    }
    if (consumed) *consumed = i;
    if (exact && out.size() != size) return std::nullopt;
    return out;
}

// Everything the stream expands to when nothing limits it, or nothing at a bad token.
inline std::optional<std::vector<uint8_t>> ReferenceDecodeAll(const std::vector<uint8_t>& stream) {
    return ReferenceDecode(stream, SIZE_MAX, false);
}

}  // namespace booktest
