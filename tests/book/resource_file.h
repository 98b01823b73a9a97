// Compiled book resources read from their files, checked and expanded as the reader will.
#pragma once

#include "book/lesson_resource.h"
#include "book/lesson_text.h"
#include "tests/book/reference_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace booktest {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline int Big16(const Bytes& b, size_t at) { return (b[at] << 8) | b[at + 1]; }

// Checks the resource layout and expands it both ways; returns the expanded text.
inline Bytes ExpandResource(const fs::path& path, int first, int second) {
    SCOPED_TRACE(path.string());
    const Bytes resource = ReadFile(path);
    EXPECT_GE(resource.size(), 14u);
    if (resource.size() < 14) return {};
    const int blockLength = Big16(resource, 0);
    const int c = Big16(resource, 6);
    const int u = Big16(resource, 8);
    EXPECT_EQ(Big16(resource, 2), first);
    EXPECT_EQ(Big16(resource, 4), second);
    EXPECT_EQ(blockLength, c + 8);
    EXPECT_EQ(resource.size(), static_cast<size_t>(6 + blockLength));
    EXPECT_EQ(Bytes(resource.end() - 4, resource.end()), Bytes(4, 0));

    // The tests' own decoder: exactly U bytes from exactly C stream bytes.
    const Bytes stream(resource.begin() + 10, resource.begin() + 10 + c);
    size_t consumed = 0;
    const auto reference = booktest::ReferenceDecode(stream, static_cast<size_t>(u), true, &consumed);
    EXPECT_TRUE(reference.has_value());
    EXPECT_EQ(consumed, static_cast<size_t>(c)) << "a well-formed resource uses its whole stream";

    int status = 0;
    BYTE* text = ExpandBlock(resource.data() + 6, blockLength, &status);
    EXPECT_NE(text, nullptr);
    if (!text || !reference) {
        std::free(text);
        return {};
    }
    const Bytes expanded(text, text + u);
    EXPECT_EQ(expanded, *reference);
    EXPECT_EQ(text[u], 0);
    std::free(text);
    return expanded;
}

inline std::vector<ParagraphRecord> Records(const Bytes& text) {
    std::vector<ParagraphRecord> records;
    ParagraphRecord record;
    for (int at = 0; ReadParagraph(text.data(), at, &record); at = NextParagraphOffset(&record)) records.push_back(record);
    return records;
}

inline std::string LessonPath(const std::string& dir, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "lesson%02d.bin", n);
    return (fs::path(dir) / name).string();
}

}  // namespace booktest
