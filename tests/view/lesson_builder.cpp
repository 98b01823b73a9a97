#include "lesson_builder.h"

#include <cstdlib>
#include <cstring>

BYTE* BuildLesson(const std::vector<TestRecord>& records) {
    std::vector<BYTE> bytes;
    for (const TestRecord& record : records) {
        bytes.push_back(record.style);
        bytes.push_back(record.param);
        bytes.insert(bytes.end(), record.text.begin(), record.text.end());
        bytes.push_back(0);
    }
    bytes.insert(bytes.end(), 4, 0);
    auto* block = static_cast<BYTE*>(std::malloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

std::string Stored(const std::string& readingOrder) {
    return std::string(readingOrder.rbegin(), readingOrder.rend());
}
