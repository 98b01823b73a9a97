// What the fuzz targets share: a check that stops the run, and lesson-like buffers made as the
// program loads them.
#pragma once

#include "book/lesson_resource.h"
#include "device/gdi.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz {

// A failed check is a finding: abort, so that libFuzzer keeps the input.
inline void Check(bool condition) {
    if (!condition) std::abort();
}

// A stream of literal runs (a count of 1 to 8, then the bytes) expands to the data unchanged.
inline BYTE* AsLoaded(const uint8_t* data, size_t size) {
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < size; i += 8) {
        const size_t n = std::min<size_t>(8, size - i);
        stream.push_back(static_cast<uint8_t>(n));
        stream.insert(stream.end(), data + i, data + i + n);
    }
    int status = 0;
    BYTE* text = UnCompress(stream.data(), static_cast<int>(stream.size()), static_cast<int>(size), &status);
    Check(text && std::memcmp(text, data, size) == 0 && text[size] == 0);
    return text;
}

// A memory device context the size of the handheld's screen, made once.
inline HDC Screen() {
    static const HDC dc = [] {
        HDC memory = CreateCompatibleDC(nullptr);
        SelectObject(memory, CreateBitmap(240, 320, 1, 32, nullptr));
        return memory;
    }();
    return dc;
}

}  // namespace fuzz
