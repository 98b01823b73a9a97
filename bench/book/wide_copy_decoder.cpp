#include "bench/book/wide_copy_decoder.h"

#include <cstdlib>
#include <cstring>

uint8_t* WideCopyUnCompress(const uint8_t* stream, int streamLength, int size) {
    if (!stream || size <= 0) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 2));
    if (!out) return nullptr;
    int o = 0;
    int i = 0;
    while (o < size && i < streamLength) {
        const int c = stream[i++];
        if (c >= 1 && c <= 8) {
            if (i + 8 <= streamLength && o + 8 <= size) {
                std::memcpy(out + o, stream + i, 8);
                o += c;
                i += c;
            } else {
                // Only the bytes that still fit the output must be there.
                const int n = c < size - o ? c : size - o;
                if (i + n > streamLength) break;
                std::memcpy(out + o, stream + i, static_cast<size_t>(n));
                o += n;
                i += n;
            }
        } else if (c < 0x80) {
            out[o++] = static_cast<uint8_t>(c);
        } else if (c >= 0xC0) {
            out[o++] = ' ';
            if (o < size) out[o++] = static_cast<uint8_t>(c ^ 0x80);
        } else {
            if (i >= streamLength) break;
            const int v = (c << 8) | stream[i++];
            const int distance = (v >> 3) & 0x7FF;
            const int count = (v & 7) + 3;
            if (distance == 0 || distance > o) break;
            const uint8_t* from = out + o - distance;
            if (distance >= 8 && o + 16 <= size) {
                // The second half may read what the first wrote: the repetition a distance
                // below 16 asks for.
                std::memcpy(out + o, from, 8);
                std::memcpy(out + o + 8, from + 8, 8);
                o += count;
            } else {
                const int n = count < size - o ? count : size - o;
                for (int k = 0; k < n; ++k) out[o + k] = from[k];
                o += n;
            }
        }
    }
    if (o != size) {
        std::free(out);
        return nullptr;
    }
    out[size] = 0;
    return out;
}
