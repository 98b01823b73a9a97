// bookc: compiles a book's sources into the resources the reader embeds.
#include "tools/bookc/book.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

int Usage(const char* message) {
    FILE* to = message ? stderr : stdout;
    if (message) std::fprintf(stderr, "bookc: %s\n", message);
    std::fprintf(to,
                 "usage: bookc [--lessons N] SOURCE_DIR OUTPUT_DIR\n"
                 "  Reads lesson01.txt ... and contents.txt from SOURCE_DIR and writes lesson01.bin ...\n"
                 "  and contents.bin into OUTPUT_DIR. The book has %d lessons unless --lessons says\n"
                 "  otherwise (1 to %d). Nothing is written when a source has an error.\n",
                 bookc::BookLessonCount, bookc::MaxLessonCount);
    return message ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    int lessons = bookc::BookLessonCount;
    std::string source;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return Usage(nullptr);
        }
        if (arg == "--lessons") {
            if (i + 1 == argc) return Usage("--lessons needs a number");
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != 0 || n < 1 || n > bookc::MaxLessonCount) return Usage("--lessons takes a number from 1 to 99");
            lessons = static_cast<int>(n);
        } else if (source.empty()) {
            source = arg;
        } else if (output.empty()) {
            output = arg;
        } else {
            return Usage("too many arguments");
        }
    }
    if (output.empty()) return Usage("needs a source folder and an output folder");
    try {
        bookc::WriteBook(output, bookc::CompileBook(source, lessons));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
