#include "bench/book/reference_decoder.h"

#include <cstdlib>

uint8_t* ReferenceUnCompress(const uint8_t* stream, int streamLength, int size) {
    if (!stream || size <= 0) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 2));
    if (!out) return nullptr;
    int o = 0;
    int i = 0;
    bool bad = false;
    while (o < size && i < streamLength && !bad) {
        const int c = stream[i++];
        if (c >= 1 && c <= 8) {
            for (int k = 0; k < c && o < size; ++k) {
                if (i >= streamLength) {
                    bad = true;
                    break;
                }
                out[o++] = stream[i++];
            }
        } else if (c < 0x80) {
            out[o++] = static_cast<uint8_t>(c);
        } else if (c >= 0xC0) {
            out[o++] = ' ';
            if (o < size) out[o++] = static_cast<uint8_t>(c ^ 0x80);
        } else if (i >= streamLength) {
            bad = true;
        } else {
            const int v = (c << 8) | stream[i++];
            const int distance = (v >> 3) & 0x7FF;
            const int count = (v & 7) + 3;
            if (distance == 0 || distance > o) {
                bad = true;
            } else {
                for (int k = 0; k < count && o < size; ++k) {
                    out[o] = out[o - distance];
                    ++o;
                }
            }
        }
    }
    if (bad || o != size) {
        std::free(out);
        return nullptr;
    }
    out[size] = 0;
    return out;
}
