#include "tools/bookc/markup.h"

#include "device/text_order.h"

#include <cstdio>

namespace bookc {

namespace {

constexpr char32_t HebrewFirst = 0x05D0;
constexpr char32_t HebrewLast = 0x05EA;
constexpr uint8_t LetterCodeFirst = 0x61;
constexpr uint8_t LetterCodeOpenBrace = 0x7E;

constexpr int LessonTextLimit = 65535;
constexpr int ContentsTextLimit = 65535;

// Group number the reader gives its own bookmark group (heading id 0x8877).
constexpr int BookmarkGroupNumber = 0x0877;
constexpr int EntryNumberLimit = 0x3FFF;
constexpr int IndentLevelLimit = 15;

// Styles and parameters of the records the markup writes.
constexpr uint8_t StyleTitleRecord = 0xDC;
constexpr uint8_t StyleLeadRecord = 0xD2;
constexpr uint8_t StyleCentredRecord = 0xD1;
constexpr uint8_t StyleBodyRecord = 0xB1;
constexpr uint8_t StyleNoteRecord = 0xB2;
constexpr uint8_t ParamNote = 0x40;
constexpr uint8_t StyleRuleRecord = 0xC7;
constexpr uint8_t StyleEntry = 0x81;
constexpr uint8_t StyleHeading = 0xC1;
constexpr uint16_t IdSelectable = 0x4000;
constexpr uint16_t IdHeading = 0x8000;

std::string CodePoint(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// "U+05BE '־'": the code point always, the character itself when it is visible.
std::string Describe(char32_t c) {
    std::string text = CodePoint(c);
    if (c > 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
        text += " '";
        AppendUtf8(text, c);
        text += "'";
    }
    return text;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

std::string ControlMessage(char32_t c) {
    if (c == '\t') return "tab character: the book's text cannot hold it; indent with spaces or not at all";
    return "control character " + CodePoint(c) + " cannot be stored";
}

// Why a character cannot go into a letter-code paragraph, or "" when it can.
std::string LetterCodeRefusal(char32_t c) {
    if (c >= HebrewFirst && c <= HebrewLast) return "";
    if (c >= 0x20 && c <= 0x60) return "";
    if (c == '{' || c == '|' || c == '}') return "";
    if (c >= 'a' && c <= 'z')
        return "lower-case Latin letter " + Describe(c) +
               " shares its byte with a Hebrew letter: write Latin words in capitals, or use a plain paragraph";
    if (c == '~') return "'~' cannot be stored: its byte stands for '{' in the letter code";
    if (IsControl(c)) return ControlMessage(c);
    if (c == 0x05BE) return "Hebrew maqaf " + Describe(c) + " cannot be stored: write '-'";
    if (c == 0x05F3) return "Hebrew geresh " + Describe(c) + " cannot be stored: write '''";
    if (c == 0x05F4) return "Hebrew gershayim " + Describe(c) + " cannot be stored: write '\"'";
    if (c >= 0x0591 && c <= 0x05C7) return "niqqud and cantillation marks (" + CodePoint(c) + ") cannot be stored";
    if (c == 0x2010 || c == 0x2011 || c == 0x2012 || c == 0x2013 || c == 0x2014 || c == 0x2212)
        return "dash " + Describe(c) + " cannot be stored: write '-'";
    if (c == 0x2018 || c == 0x2019 || c == 0x201A || c == 0x201B)
        return "typographic quote " + Describe(c) + " cannot be stored: write '''";
    if (c == 0x201C || c == 0x201D || c == 0x201E || c == 0x201F)
        return "typographic quote " + Describe(c) + " cannot be stored: write '\"'";
    if (c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return "directional mark " + CodePoint(c) + " cannot be stored: the order is worked out from the text itself";
    if (c == 0x00A0) return "no-break space " + CodePoint(c) + " cannot be stored: write a plain space";
    return "character " + Describe(c) + " has no letter code";
}

uint8_t LetterCodeByte(char32_t c) {
    if (c >= HebrewFirst && c <= HebrewLast) return static_cast<uint8_t>(LetterCodeFirst + (c - HebrewFirst));
    if (c == '{') return LetterCodeOpenBrace;
    return static_cast<uint8_t>(c);
}

SourceText Slice(const SourceText& text, size_t from, size_t to) {
    SourceText slice;
    if (to > text.chars.size()) to = text.chars.size();
    if (from >= to) return slice;
    slice.chars = text.chars.substr(from, to - from);
    slice.pos.assign(text.pos.begin() + static_cast<long>(from), text.pos.begin() + static_cast<long>(to));
    return slice;
}

SourceText Trim(const SourceText& text) {
    size_t from = 0;
    size_t to = text.chars.size();
    while (from < to && text.chars[from] == ' ') ++from;
    while (to > from && text.chars[to - 1] == ' ') --to;
    return Slice(text, from, to);
}

void Append(SourceText& to, const SourceText& from) {
    to.chars += from.chars;
    to.pos.insert(to.pos.end(), from.pos.begin(), from.pos.end());
}

// Position just after the last character of a line, for a message about what is missing.
SourcePos EndOf(const SourceText& text, SourcePos fallback) {
    if (text.pos.empty()) return fallback;
    SourcePos end = text.pos.back();
    ++end.column;
    return end;
}

struct Word {
    SourceText text;
    size_t end = 0;  // index just past the word in the text it came from
};

// The word starting at or after from, and where it ends; an empty word at the end.
Word NextWord(const SourceText& text, size_t from) {
    while (from < text.chars.size() && text.chars[from] == ' ') ++from;
    size_t to = from;
    while (to < text.chars.size() && text.chars[to] != ' ') ++to;
    return {Slice(text, from, to), to};
}

std::string Narrow(const std::u32string& chars) {
    std::string out;
    for (char32_t c : chars) AppendUtf8(out, c);
    return out;
}

bool StartsWith(const std::u32string& chars, const std::u32string& prefix) {
    return chars.compare(0, prefix.size(), prefix) == 0;
}

// A whole-number field such as "12" in "indent=12"; throws with the field's position.
int ParseNumber(const std::string& file, const SourceText& digits, int low, int high, const std::string& what) {
    const SourcePos at = digits.pos.empty() ? SourcePos{} : digits.pos.front();
    if (digits.chars.empty() || digits.chars.size() > 6) throw SourceError(file, at, "expected " + what);
    int value = 0;
    for (size_t i = 0; i < digits.chars.size(); ++i) {
        const char32_t c = digits.chars[i];
        if (c < '0' || c > '9') throw SourceError(file, digits.pos[i], "expected " + what);
        value = value * 10 + static_cast<int>(c - '0');
    }
    if (value < low || value > high)
        throw SourceError(file, at, what + " must be " + std::to_string(low) + " to " + std::to_string(high));
    return value;
}

// Display order of one paragraph as a single line, by the device's own rules, so that what
// is stored here is what the reader reads back. visualToLogical[v] is the reading-order index
// of the character shown at position v. Every character has passed the letter-code check, so
// each is one UTF-16 unit.
std::u32string DisplayOrder(const std::u32string& logical, std::vector<int>& visualToLogical) {
    const int length = static_cast<int>(logical.size());
    const std::u16string units(logical.begin(), logical.end());
    std::u16string visual(units.size(), u' ');
    std::vector<int> order(units.size());
    if (!ReorderToDisplayW(units.data(), length, visual.data(), order.data(), nullptr))
        throw std::runtime_error("the bidirectional algorithm failed (out of memory)");
    visualToLogical.assign(units.size(), 0);
    for (int i = 0; i < length; ++i) visualToLogical[static_cast<size_t>(order[static_cast<size_t>(i)])] = i;
    return std::u32string(visual.begin(), visual.end());
}

// The words around the first difference between a paragraph and its reading back: from the
// space before it to the space after the last difference.
std::string Around(const std::u32string& chars, size_t from, size_t to) {
    while (from > 0 && chars[from - 1] != ' ') --from;
    while (to < chars.size() && chars[to] != ' ') ++to;
    return Narrow(chars.substr(from, to - from));
}

// What the reader copies out is the stored text read back into reading order; a paragraph whose
// display order reads back otherwise is refused, as a character that cannot be stored is.
void CheckReadsBack(const std::string& file, const SourceText& text, const std::u32string& visual) {
    const std::u16string units(visual.begin(), visual.end());
    std::u16string back(units.size(), u' ');
    if (!ReorderToReadingW(units.data(), static_cast<int>(units.size()), back.data(), nullptr, nullptr))
        throw std::runtime_error("the bidirectional algorithm failed (out of memory)");
    const std::u32string read(back.begin(), back.end());
    if (read == text.chars) return;
    size_t first = 0;
    while (read[first] == text.chars[first]) ++first;
    size_t last = read.size();
    while (read[last - 1] == text.chars[last - 1]) --last;
    const std::string written = Around(text.chars, first, last);
    const std::string shown = Around(read, first, last);
    bool number = false;
    for (size_t i = first; i < last; ++i) number = number || (text.chars[i] >= '0' && text.chars[i] <= '9');
    throw SourceError(file, text.pos[first],
                      "\"" + written + "\" shows on the screen as \"" + shown + "\" does, and the reader copies it out as \"" +
                          shown + "\"" +
                          (number ? " (a number after a Latin word reads as written first): write it that way, or "
                                    "join the two with '-'"
                                  : ": write it that way"));
}

std::string EncodeLetterCodeMapped(const std::string& file, const SourceText& text,
                                   std::vector<int>& visualToLogical) {
    for (size_t i = 0; i < text.chars.size(); ++i) {
        const std::string refusal = LetterCodeRefusal(text.chars[i]);
        if (!refusal.empty()) throw SourceError(file, text.pos[i], refusal);
    }
    const std::u32string visual = DisplayOrder(text.chars, visualToLogical);
    std::string bytes;
    bytes.reserve(visual.size());
    for (size_t v = 0; v < visual.size(); ++v) {
        if (!LetterCodeRefusal(visual[v]).empty())
            throw SourceError(file, text.pos[static_cast<size_t>(visualToLogical[v])],
                              "mirroring turned this character into " + Describe(visual[v]) +
                                  ", which has no letter code");
        bytes += static_cast<char>(LetterCodeByte(visual[v]));
    }
    CheckReadsBack(file, text, visual);
    return bytes;
}

// ---- Lessons ----

struct Paragraph {
    std::vector<const SourceText*> lines;  // trimmed, non-empty, comments left out
};

const std::u32string kDirectiveTitle = U".title";
const std::u32string kDirectiveLead = U".lead";
const std::u32string kDirectiveCenter = U".center";
const std::u32string kDirectiveNote = U".note";
const std::u32string kDirectiveNoteMore = U".note+";
const std::u32string kDirectiveRule = U".rule";
const std::u32string kDirectivePara = U".para";

bool IsDirective(const std::u32string& word) {
    return word == kDirectiveTitle || word == kDirectiveLead || word == kDirectiveCenter || word == kDirectiveNote ||
           word == kDirectiveNoteMore || word == kDirectiveRule || word == kDirectivePara;
}

void RefuseControls(const std::string& file, const SourceText& line) {
    for (size_t i = 0; i < line.chars.size(); ++i)
        if (IsControl(line.chars[i])) throw SourceError(file, line.pos[i], ControlMessage(line.chars[i]));
}

// True when the record opens or continues a hanging paragraph, so .note+ may follow it.
bool IsHangingText(const LessonRecord& record) {
    return (record.style & 0x07) != 0x07 && (record.param & 0xC0) != 0;
}

// The first word of a note stands in its hanging column, and the reader finds it as the
// last word of the stored bytes: refuse a note whose display order would put another word
// there (a mark inside a longer left-to-right run).
void CheckNoteMark(const std::string& file, const SourceText& text, const std::vector<int>& map,
                   const std::string& bytes) {
    size_t markLength = 0;
    while (markLength < text.chars.size() && text.chars[markLength] != ' ') ++markLength;
    size_t lastWord = bytes.size();
    while (lastWord > 0 && bytes[lastWord - 1] != ' ') --lastWord;
    bool same = bytes.size() - lastWord == markLength;
    for (size_t v = lastWord; same && v < bytes.size(); ++v)
        if (static_cast<size_t>(map[v]) >= markLength) same = false;
    if (!same)
        throw SourceError(file, text.pos.front(),
                          "the note's first word would not stand in its hanging column: in display order \"" +
                              Narrow(Slice(text, 0, markLength).chars) +
                              "\" is not the last word; start the note with a mark such as a number");
}

struct ParaOptions {
    bool small = false;
    bool large = false;
    bool bold = false;
    bool after = false;
    bool plain = false;
    bool continues = false;
    uint8_t alignment = 0x20;
    int indent = 0;
    int hang = 0;
};

// Reads ".para" options up to the ':' word and hands back the index where the text starts.
size_t ParseParaOptions(const std::string& file, const SourceText& text, SourcePos directivePos,
                        ParaOptions& options) {
    size_t at = 0;
    for (;;) {
        const Word word = NextWord(text, at);
        if (word.text.chars.empty())
            throw SourceError(file, EndOf(text, directivePos), "expected ':' after the options of .para");
        at = word.end;
        const std::u32string& w = word.text.chars;
        const SourcePos pos = word.text.pos.front();
        if (w == U":") return at;
        if (w == U"small") {
            options.small = true;
        } else if (w == U"large") {
            options.large = true;
        } else if (w == U"bold") {
            options.bold = true;
        } else if (w == U"after") {
            options.after = true;
        } else if (w == U"plain") {
            options.plain = true;
        } else if (w == U"continue") {
            options.continues = true;
        } else if (StartsWith(w, U"align=")) {
            const std::u32string value = w.substr(6);
            if (value == U"right") {
                options.alignment = 0x20;
            } else if (value == U"centre" || value == U"center") {
                options.alignment = 0x40;
            } else if (value == U"left") {
                options.alignment = 0x00;
            } else {
                throw SourceError(file, pos, "align= takes right, centre or left");
            }
        } else if (StartsWith(w, U"indent=")) {
            options.indent = ParseNumber(file, Slice(word.text, 7, w.size()), 0, 63, "an indentation in pixels");
        } else if (StartsWith(w, U"hang=")) {
            options.hang = ParseNumber(file, Slice(word.text, 5, w.size()), 0, 3, "a hanging factor");
        } else {
            throw SourceError(file, pos,
                              "unknown .para option '" + Narrow(w) +
                                  "' (small, large, bold, align=, indent=, hang=, after, plain, continue; end with ':')");
        }
        if (options.small && options.large) throw SourceError(file, pos, "a paragraph cannot be both small and large");
    }
}

uint8_t RuleParam(const std::string& file, const SourceText& text, SourcePos directivePos) {
    const Word word = NextWord(text, 0);
    if (word.text.chars.empty())
        throw SourceError(file, EndOf(text, directivePos), "expected the rule's width, such as 24% or 80px");
    const Word extra = NextWord(text, word.end);
    if (!extra.text.chars.empty())
        throw SourceError(file, extra.text.pos.front(), ".rule takes only its width; leave a blank line after it");
    const std::u32string& w = word.text.chars;
    if (w.size() > 1 && w.back() == '%') {
        const int percent =
            ParseNumber(file, Slice(word.text, 0, w.size() - 1), 2, 190, "a rule width in percent of the view");
        if (percent % 2 != 0)
            throw SourceError(file, word.text.pos.front(), "rule widths go in steps of 2 %: use an even percentage");
        return static_cast<uint8_t>(160 + percent / 2);
    }
    if (w.size() > 2 && w.compare(w.size() - 2, 2, U"px") == 0)
        return static_cast<uint8_t>(ParseNumber(file, Slice(word.text, 0, w.size() - 2), 1, 160, "a rule length in pixels"));
    throw SourceError(file, word.text.pos.front(), "expected the rule's width, such as 24% or 80px");
}

LessonRecord TextRecord(uint8_t style, uint8_t param, std::string bytes, SourcePos pos) {
    LessonRecord record;
    record.style = style;
    record.param = param;
    record.text = std::move(bytes);
    record.pos = pos;
    return record;
}

void AddParagraph(const std::string& file, const Paragraph& paragraph, LessonSource& lesson) {
    const SourceText& first = *paragraph.lines.front();
    const SourcePos start = first.pos.front();
    std::u32string directive;
    size_t textStart = 0;
    if (first.chars[0] == '.') {
        const Word word = NextWord(first, 0);
        directive = word.text.chars;
        textStart = word.end;
        if (!IsDirective(directive))
            throw SourceError(file, start,
                              "unknown directive '" + Narrow(directive) +
                                  "' (a paragraph that starts with '.' is written as \".para : TEXT\")");
    }
    SourceText text = Trim(Slice(first, textStart, first.chars.size()));
    SourcePos lineEnd = EndOf(first, start);
    for (size_t i = 1; i < paragraph.lines.size(); ++i) {
        const SourceText& line = *paragraph.lines[i];
        if (line.chars[0] == '.' && IsDirective(NextWord(line, 0).text.chars))
            throw SourceError(file, line.pos.front(),
                              "a directive must start its own paragraph: leave a blank line before it");
        if (!text.chars.empty()) {
            text.chars += ' ';
            text.pos.push_back(lineEnd);
        }
        Append(text, line);
        lineEnd = EndOf(line, lineEnd);
    }

    const bool first_record = lesson.records.empty();
    const std::string name = directive.empty() ? "paragraph" : Narrow(directive);
    auto requireText = [&](const SourceText& t) {
        if (t.chars.empty()) throw SourceError(file, start, name + " needs a text");
    };

    if (directive == kDirectiveRule) {
        LessonRecord rule;
        rule.style = StyleRuleRecord;
        rule.param = RuleParam(file, text, lineEnd);
        rule.pos = start;
        lesson.records.push_back(rule);
        return;
    }
    if (directive == kDirectivePara) {
        ParaOptions options;
        const size_t at = ParseParaOptions(file, text, lineEnd, options);
        const SourceText body = Trim(Slice(text, at, text.chars.size()));
        requireText(body);
        uint8_t style = options.small ? 0x02 : options.large ? 0x04 : 0x01;
        if (options.bold) style |= 0x08;
        if (!options.plain) style |= 0x10;
        style |= options.alignment;
        if (options.after) style |= 0x80;
        const uint8_t param = static_cast<uint8_t>(options.indent | (options.hang << 6));
        if (options.continues) {
            if (options.hang == 0) throw SourceError(file, start, "continue needs a hanging factor (hang=1 to 3)");
            if (first_record || !IsHangingText(lesson.records.back()))
                throw SourceError(file, start, "continue must follow a paragraph with a hanging factor");
        }
        std::string bytes = options.plain ? EncodePlain(file, body) : EncodeLetterCode(file, body);
        if (options.continues) {
            bytes.insert(bytes.begin(), ' ');
        } else if (options.hang != 0 && bytes[0] == ' ') {
            throw SourceError(file, start, "this hanging paragraph would begin with a space and read as a continuation");
        }
        lesson.records.push_back(TextRecord(style, param, std::move(bytes), start));
        lesson.records.back().written = Narrow(body.chars);
        return;
    }

    requireText(text);
    if (directive == kDirectiveTitle) {
        if (!first_record) throw SourceError(file, start, ".title must be the first paragraph of the lesson");
        lesson.records.push_back(TextRecord(StyleTitleRecord, 0, EncodeLetterCode(file, text), start));
        lesson.hasTitle = true;
    } else if (directive == kDirectiveLead) {
        lesson.records.push_back(TextRecord(StyleLeadRecord, 0, EncodeLetterCode(file, text), start));
    } else if (directive == kDirectiveCenter) {
        lesson.records.push_back(TextRecord(StyleCentredRecord, 0, EncodeLetterCode(file, text), start));
    } else if (directive == kDirectiveNote) {
        std::vector<int> map;
        std::string bytes = EncodeLetterCodeMapped(file, text, map);
        CheckNoteMark(file, text, map, bytes);
        lesson.records.push_back(TextRecord(StyleNoteRecord, ParamNote, std::move(bytes), start));
    } else if (directive == kDirectiveNoteMore) {
        if (first_record || !IsHangingText(lesson.records.back()))
            throw SourceError(file, start, ".note+ must follow a .note or another .note+");
        lesson.records.push_back(TextRecord(StyleNoteRecord, ParamNote, " " + EncodeLetterCode(file, text), start));
    } else {
        lesson.records.push_back(TextRecord(StyleBodyRecord, 0, EncodeLetterCode(file, text), start));
    }
    lesson.records.back().written = Narrow(text.chars);
}

}  // namespace

SourceError::SourceError(const std::string& file_, SourcePos pos_, const std::string& message_)
    : std::runtime_error(file_ + ":" + std::to_string(pos_.line) + ":" + std::to_string(pos_.column) + ": " + message_),
      file(file_),
      pos(pos_),
      message(message_) {}

std::vector<SourceText> SplitLines(const std::string& file, const std::string& bytes) {
    std::vector<SourceText> lines(1);
    int line = 1;
    int column = 1;
    size_t i = 0;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead == '\n') {
            SourceText& done = lines.back();
            if (!done.chars.empty() && done.chars.back() == '\r') {
                done.chars.pop_back();
                done.pos.pop_back();
            }
            lines.emplace_back();
            ++line;
            column = 1;
            ++i;
            continue;
        }
        int extra = 0;
        char32_t c = lead;
        if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            c = lead & 0x07;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            c = lead & 0x0F;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            c = lead & 0x1F;
        } else if (lead >= 0x80) {
            throw SourceError(file, {line, column}, "not UTF-8: the book's sources are UTF-8 text");
        }
        if (bytes.size() - i <= static_cast<size_t>(extra))
            throw SourceError(file, {line, column}, "not UTF-8: a character is cut off at the end of the file");
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) throw SourceError(file, {line, column}, "not UTF-8: the book's sources are UTF-8 text");
            c = (c << 6) | (next & 0x3F);
        }
        const bool overlong = (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000);
        if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            throw SourceError(file, {line, column}, "not UTF-8: the book's sources are UTF-8 text");
        lines.back().chars += c;
        lines.back().pos.push_back({line, column});
        ++column;
        i += static_cast<size_t>(extra) + 1;
    }
    SourceText& last = lines.back();
    if (!last.chars.empty() && last.chars.back() == '\r') {
        last.chars.pop_back();
        last.pos.pop_back();
    }
    return lines;
}

std::string EncodeLetterCode(const std::string& file, const SourceText& text) {
    std::vector<int> map;
    return EncodeLetterCodeMapped(file, text, map);
}

std::string EncodePlain(const std::string& file, const SourceText& text) {
    std::string bytes;
    for (size_t i = 0; i < text.chars.size(); ++i) {
        const char32_t c = text.chars[i];
        if (IsControl(c)) throw SourceError(file, text.pos[i], ControlMessage(c));
        if (c > 0xFF)
            throw SourceError(file, text.pos[i],
                              "character " + Describe(c) + " cannot be stored in a plain paragraph (Latin-1 only)");
        bytes += static_cast<char>(c);
    }
    return bytes;
}

LessonSource ParseLesson(const std::string& file, const std::string& bytes) {
    const std::vector<SourceText> lines = SplitLines(file, bytes);
    std::vector<SourceText> trimmed;
    trimmed.reserve(lines.size());
    for (const SourceText& line : lines) trimmed.push_back(Trim(line));

    LessonSource lesson;
    Paragraph paragraph;
    int size = 3;  // the terminator and the two zeros after it
    auto flush = [&]() {
        if (paragraph.lines.empty()) return;
        AddParagraph(file, paragraph, lesson);
        const LessonRecord& record = lesson.records.back();
        size += 3 + static_cast<int>(record.text.size());
        if (size > LessonTextLimit)
            throw SourceError(file, record.pos,
                              "the lesson grows past 65,535 bytes here (" + std::to_string(size) +
                                  " bytes expanded): split it");
        paragraph.lines.clear();
    };
    for (const SourceText& line : trimmed) {
        if (line.chars.empty()) {
            flush();
        } else if (line.chars[0] != '#') {
            RefuseControls(file, line);
            paragraph.lines.push_back(&line);
        }
    }
    flush();
    if (lesson.records.empty()) throw SourceError(file, {1, 1}, "the lesson has no paragraphs");
    return lesson;
}

std::vector<uint8_t> LessonTextBytes(const LessonSource& lesson) {
    std::vector<uint8_t> bytes;
    for (const LessonRecord& record : lesson.records) {
        bytes.push_back(record.style);
        bytes.push_back(record.param);
        bytes.insert(bytes.end(), record.text.begin(), record.text.end());
        bytes.push_back(0);
    }
    bytes.insert(bytes.end(), 3, 0);
    return bytes;
}

std::vector<uint8_t> ParseContents(const std::string& file, const std::string& bytes,
                                   const std::vector<LessonSource>& lessons) {
    const std::vector<SourceText> lines = SplitLines(file, bytes);
    std::vector<uint8_t> contents;
    const int lessonCount = static_cast<int>(lessons.size());
    for (const SourceText& raw : lines) {
        const SourceText line = Trim(raw);
        if (line.chars.empty() || line.chars[0] == '#') continue;
        RefuseControls(file, line);
        const SourcePos start = line.pos.front();
        const Word directive = NextWord(line, 0);
        size_t at = directive.end;

        uint16_t id = 0;
        uint8_t style = StyleEntry;
        const std::u32string& d = directive.text.chars;
        const bool isEntry = d == U".entry";
        if (isEntry || d == U".heading") {
            const Word number = NextWord(line, at);
            if (number.text.chars.empty())
                throw SourceError(file, EndOf(line, start), isEntry ? "expected a lesson number" : "expected a group number");
            at = number.end;
            if (isEntry) {
                id = static_cast<uint16_t>(IdSelectable | ParseNumber(file, number.text, 1, lessonCount, "a lesson number"));
            } else {
                const int group = ParseNumber(file, number.text, 1, EntryNumberLimit, "a group number");
                if (group == BookmarkGroupNumber)
                    throw SourceError(file, number.text.pos.front(),
                                      "group number 2167 is the reader's own bookmark group: choose another");
                id = static_cast<uint16_t>(IdHeading | group);
                style = StyleHeading;
            }
        } else if (d != U".item") {
            throw SourceError(file, start, "expected .entry, .heading or .item");
        }

        int indent = 1;
        const Word option = NextWord(line, at);
        if (StartsWith(option.text.chars, U"indent=")) {
            indent = ParseNumber(file, Slice(option.text, 7, option.text.chars.size()), 0, IndentLevelLimit,
                                 "an indentation level");
            at = option.end;
        }

        const SourceText text = Trim(Slice(line, at, line.chars.size()));
        std::string stored;
        if (!text.chars.empty()) {
            stored = EncodeLetterCode(file, text);
        } else if (isEntry) {
            const LessonSource& lesson = lessons[(id & EntryNumberLimit) - 1];
            if (!lesson.hasTitle)
                throw SourceError(file, EndOf(line, start),
                                  "lesson " + std::to_string(id & EntryNumberLimit) + " has no .title: give the entry a text");
            stored = lesson.records.front().text;
        } else {
            throw SourceError(file, EndOf(line, start), Narrow(d) + " needs a text");
        }

        contents.push_back(static_cast<uint8_t>(id & 0xFF));
        contents.push_back(static_cast<uint8_t>(id >> 8));
        contents.push_back(style);
        contents.push_back(static_cast<uint8_t>(indent));
        contents.insert(contents.end(), stored.begin(), stored.end());
        contents.push_back(0);
        if (contents.size() + 5 > static_cast<size_t>(ContentsTextLimit))
            throw SourceError(file, start, "the table of contents grows past 65,535 bytes here");
    }
    if (contents.empty()) throw SourceError(file, {1, 1}, "the table of contents has no entries");
    contents.insert(contents.end(), 5, 0);
    return contents;
}

}  // namespace bookc
