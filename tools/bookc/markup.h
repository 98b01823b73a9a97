// The book's markup: lesson and contents sources, read into the stored byte forms.
//
// Sources are UTF-8 in reading order. Letter-code text is put into display order with the
// Unicode bidirectional algorithm and then mapped to the one-byte code; every character that
// cannot be stored is refused with the file, line and column it came from.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace bookc {

struct SourcePos {
    int line = 1;
    int column = 1;
};

// what() reads "file:line:column: message", the form editors and build logs understand.
class SourceError : public std::runtime_error {
public:
    SourceError(const std::string& file, SourcePos pos, const std::string& message);
    const std::string file;
    const SourcePos pos;
    const std::string message;
};

// Characters with the place each came from.
struct SourceText {
    std::u32string chars;
    std::vector<SourcePos> pos;
};

// Decodes a whole file into its lines, without line ends; a byte-order mark is dropped.
// Invalid UTF-8 is refused.
std::vector<SourceText> SplitLines(const std::string& file, const std::string& bytes);

// Stored bytes of a letter-code paragraph: display order, one byte per character.
std::string EncodeLetterCode(const std::string& file, const SourceText& text);

// Stored bytes of a plain paragraph: reading order, Latin-1.
std::string EncodePlain(const std::string& file, const SourceText& text);

struct LessonRecord {
    uint8_t style = 0;
    uint8_t param = 0;
    std::string text;     // stored bytes, no terminator
    SourcePos pos;        // where the paragraph starts
    std::string written;  // the paragraph's text as written (UTF-8, lines joined by spaces)
};

struct LessonSource {
    std::vector<LessonRecord> records;
    bool hasTitle = false;  // records[0] is the title
};

LessonSource ParseLesson(const std::string& file, const std::string& bytes);

// The LessonText: the records, then the terminating style byte and two more zeros.
std::vector<uint8_t> LessonTextBytes(const LessonSource& lesson);

// The ContentsText. lessons[n - 1] is lesson n, for the entries that take a lesson's title.
std::vector<uint8_t> ParseContents(const std::string& file, const std::string& bytes,
                                   const std::vector<LessonSource>& lessons);

}  // namespace bookc
