// Test bytes in a buffer as LoadLessonText hands one out.
#pragma once

#include "book/lesson_resource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Expanded by UnCompress from a stream of literal runs. The heap block is first filled with
// non-zero bytes and released, so that whatever UnCompress leaves after the data is not zero by
// luck, and a walk past the data shows up as lines beyond it even without a sanitizer.
inline BYTE* AsLoaded(const std::string& data) {
    std::vector<BYTE> stream;
    for (size_t i = 0; i < data.size(); i += 8) {
        const size_t n = std::min<size_t>(8, data.size() - i);
        stream.push_back(static_cast<BYTE>(n));
        stream.insert(stream.end(), data.begin() + i, data.begin() + i + n);
    }
    void* used = std::malloc(data.size() + 2);
    std::memset(used, 0xFF, data.size() + 2);
    std::free(used);
    int status = 0;
    return UnCompress(stream.data(), static_cast<int>(stream.size()), static_cast<int>(data.size()), &status);
}
