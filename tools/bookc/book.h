// A whole book: the sources of a folder compiled into the resources the reader embeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bookc {

constexpr int BookLessonCount = 33;
constexpr int MaxLessonCount = 99;  // two-digit file names

struct CompiledResource {
    std::string name;           // lesson01.bin ... contents.bin
    std::vector<uint8_t> bytes; // the whole resource
};

// The resource: 6-byte header (block length, then the two numbers), the block header
// (compressed and expanded length), the stream, four zero bytes. Big-endian throughout.
// Throws std::length_error when the text or its stream does not fit the 16-bit fields.
std::vector<uint8_t> PackResource(const std::vector<uint8_t>& text, uint16_t first, uint16_t second);

// Reads lesson01.txt ... lessonNN.txt and contents.txt from the folder and compiles them,
// lessons first and the contents last. Throws SourceError for what is wrong in a source.
std::vector<CompiledResource> CompileBook(const std::string& sourceDir, int lessonCount);

// Writes every resource into the folder, or none: each goes to a temporary file first and
// all are renamed only when all were written. Throws std::runtime_error on failure.
void WriteBook(const std::string& outputDir, const std::vector<CompiledResource>& resources);

}  // namespace bookc
