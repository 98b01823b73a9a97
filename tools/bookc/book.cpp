#include "tools/bookc/book.h"

#include "book/palmdoc.h"

#include "tools/bookc/compress.h"
#include "tools/bookc/markup.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace bookc {

namespace {

constexpr uint16_t ContentsFirstNumber = 1;
constexpr uint16_t ContentsSecondNumber = 255;
constexpr size_t BlockHeaderAndTail = 8;  // block header and the four trailing zeros

std::string LessonFileName(int lesson) {
    char name[32];
    std::snprintf(name, sizeof name, "lesson%02d.txt", lesson);
    return name;
}

std::string LessonResourceName(int lesson) {
    char name[32];
    std::snprintf(name, sizeof name, "lesson%02d.bin", lesson);
    return name;
}

// n for "lessonNN.txt", -1 for any other name.
int LessonNumberOf(const std::string& name) {
    if (name.size() != 12 || name.compare(0, 6, "lesson") != 0 || name.compare(8, 4, ".txt") != 0) return -1;
    if (name[6] < '0' || name[6] > '9' || name[7] < '0' || name[7] > '9') return -1;
    return (name[6] - '0') * 10 + (name[7] - '0');
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SourceError(path.string(), {1, 1}, "cannot be read");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw SourceError(path.string(), {1, 1}, "cannot be read");
    return bytes.str();
}

void PutBigEndian(std::vector<uint8_t>& out, size_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

std::vector<uint8_t> PackAt(const std::string& file, const std::vector<uint8_t>& text, uint16_t first,
                            uint16_t second) {
    try {
        return PackResource(text, first, second);
    } catch (const std::length_error& e) {
        throw SourceError(file, {1, 1}, e.what());
    }
}

}  // namespace

std::vector<uint8_t> PackResource(const std::vector<uint8_t>& text, uint16_t first, uint16_t second) {
    if (text.empty() || text.size() > 0xFFFF)
        throw std::length_error("expands to " + std::to_string(text.size()) + " bytes; a resource holds 1 to 65,535");
    const std::vector<uint8_t> stream = CompressPalmDoc(text.data(), text.size());
    if (stream.size() + BlockHeaderAndTail > 0xFFFF)
        throw std::length_error("compresses to " + std::to_string(stream.size()) +
                                " bytes, more than a resource's block can hold");
    // What the reader will expand is checked here, so a compressor fault fails the build
    // instead of shipping.
    std::vector<uint8_t> check(text.size());
    if (ExpandPalmDoc(stream.data(), static_cast<int>(stream.size()), check.data(), static_cast<int>(check.size())) !=
            static_cast<int>(text.size()) ||
        check != text)
        throw std::logic_error("bookc: internal error: the compressed stream does not expand to its text");
    std::vector<uint8_t> out;
    out.reserve(stream.size() + 14);
    PutBigEndian(out, stream.size() + BlockHeaderAndTail);
    PutBigEndian(out, first);
    PutBigEndian(out, second);
    PutBigEndian(out, stream.size());
    PutBigEndian(out, text.size());
    out.insert(out.end(), stream.begin(), stream.end());
    out.insert(out.end(), 4, 0);
    return out;
}

std::vector<CompiledResource> CompileBook(const std::string& sourceDir, int lessonCount) {
    const fs::path dir(sourceDir);
    std::error_code error;
    if (!fs::is_directory(dir, error)) throw SourceError(sourceDir, {1, 1}, "is not a folder of book sources");

    // A lesson file beyond the book's count is as much a mistake as a missing one.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const int number = LessonNumberOf(entry.path().filename().string());
        if (number >= 0) {
            if (number < 1 || number > lessonCount)
                throw SourceError(entry.path().string(), {1, 1},
                                  "the book is set to " + std::to_string(lessonCount) + " lessons; this file is beyond them");
        }
    }

    std::vector<LessonSource> lessons;
    std::vector<CompiledResource> resources;
    for (int n = 1; n <= lessonCount; ++n) {
        const fs::path path = dir / LessonFileName(n);
        if (!fs::exists(path, error))
            throw SourceError(path.string(), {1, 1}, "lesson " + std::to_string(n) + " is missing");
        lessons.push_back(ParseLesson(path.string(), ReadWhole(path)));
        const uint16_t number = static_cast<uint16_t>(n);
        resources.push_back({LessonResourceName(n), PackAt(path.string(), LessonTextBytes(lessons.back()), number, number)});
    }
    const fs::path contentsPath = dir / "contents.txt";
    if (!fs::exists(contentsPath, error)) throw SourceError(contentsPath.string(), {1, 1}, "the table of contents is missing");
    const std::vector<uint8_t> contents = ParseContents(contentsPath.string(), ReadWhole(contentsPath), lessons);
    resources.push_back({"contents.bin", PackAt(contentsPath.string(), contents, ContentsFirstNumber, ContentsSecondNumber)});
    return resources;
}

void WriteBook(const std::string& outputDir, const std::vector<CompiledResource>& resources) {
    const fs::path dir(outputDir);
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) throw std::runtime_error(outputDir + ": cannot create the folder: " + error.message());

    std::vector<fs::path> written;
    auto discard = [&]() {
        for (const fs::path& path : written) fs::remove(path, error);
    };
    for (const CompiledResource& resource : resources) {
        fs::path temporary = dir / (resource.name + ".part");
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        written.push_back(temporary);
        out.write(reinterpret_cast<const char*>(resource.bytes.data()), static_cast<std::streamsize>(resource.bytes.size()));
        out.close();
        if (!out) {
            discard();
            throw std::runtime_error(temporary.string() + ": cannot be written");
        }
    }
    for (size_t i = 0; i < resources.size(); ++i) {
        fs::rename(written[i], dir / resources[i].name, error);
        if (error) {
            discard();
            throw std::runtime_error((dir / resources[i].name).string() + ": cannot be written: " + error.message());
        }
    }
}

}  // namespace bookc
