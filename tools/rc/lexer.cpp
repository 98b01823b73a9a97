/*
 * Turns a script and the files it includes into one stream of tokens, with directives obeyed and
 * macros replaced. Peek and Next draw on NextExpanded, which replaces macros in what NextRaw
 * delivers; NextRaw reads from the top of a stack of open files, skips blanks and comments, and
 * hands lines starting with '#' to Directive. An #include pushes a file onto that stack, and its
 * end pops it, so reading resumes just after the directive. Macros are shared by all files, while
 * #if blocks belong to the file that opened them. Errors are thrown as CompileError with a
 * location.
 */
#include "lexer.h"

#include "expression.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace rc {

namespace {

constexpr int MaxIncludeDepth = 32;
constexpr size_t MaxMacroNesting = 64;

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string ToLower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Lexes the token that starts at text[pos] (blanks and comments already skipped).
void LexToken(const std::string& text, size_t& pos, int& line, const std::string& file, Token& out) {
    out = Token();
    out.where = {file, line};
    const char c = text[pos];

    // Without this test the L of L"text" would be read as an identifier of its own.
    const bool wideString = c == 'L' && pos + 1 < text.size() && text[pos + 1] == '"';
    if (IsIdentStart(c) && !wideString) {
        size_t end = pos;
        while (end < text.size() && IsIdentChar(text[end])) ++end;
        out.kind = TokenKind::Identifier;
        out.text = text.substr(pos, end - pos);
        pos = end;
        return;
    }

    if (std::isdigit(static_cast<unsigned char>(c))) {
        // Letters are taken along with the digits, so 12abc is reported as one malformed number
        // instead of being split into 12 and abc.
        size_t end = pos;
        while (end < text.size() && IsIdentChar(text[end])) ++end;
        out.kind = TokenKind::Number;
        out.text = text.substr(pos, end - pos);
        pos = end;
        std::string digits = out.text;
        // Suffixes come off before the base is chosen: 0x10L leaves 0x10, sets isLong and gives
        // 16. A U alone does not make the number long.
        while (!digits.empty() && std::strchr("uUlL", digits.back())) {
            if (digits.back() == 'l' || digits.back() == 'L') out.isLong = true;
            digits.pop_back();
        }
        int base = 10;
        size_t first = 0;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            first = 2;
        } else if (digits.size() > 1 && digits[0] == '0') {
            base = 8;
            first = 1;
        }
        uint64_t value = 0;
        if (first >= digits.size()) throw CompileError(out.where, "malformed number '" + out.text + "'");
        for (size_t i = first; i < digits.size(); ++i) {
            const int digit = HexValue(digits[i]);
            if (digit < 0 || digit >= base) throw CompileError(out.where, "malformed number '" + out.text + "'");
            value = value * base + digit;
            // Checked after every digit: the value before the step fits in 32 bits, so the
            // multiplication cannot overflow 64 bits however long the number is. 0xFFFFFFFF passes
            // and 0x100000000 does not.
            if (value > 0xFFFFFFFFull) throw CompileError(out.where, "number '" + out.text + "' does not fit in 32 bits");
        }
        out.number = value;
        return;
    }

    if (c == '"' || wideString) {
        out.kind = TokenKind::String;
        out.wide = wideString;
        const size_t start = pos;
        pos += wideString ? 2 : 1;
        // The content is collected twice, as bytes and as UTF-16 units, in either kind of literal.
        // A typed é adds the bytes C3 A9 and the unit 00E9, while \xE9 adds the single byte E9 and
        // the same unit.
        for (;;) {
            if (pos >= text.size() || text[pos] == '\n')
                throw CompileError(out.where, "unterminated string: expected '\"' before the end of the line");
            const char ch = text[pos];
            if (ch == '"') {
                // A doubled quote stands for one quote character, as in the familiar compiler.
                if (pos + 1 < text.size() && text[pos + 1] == '"') {
                    out.bytes += '"';
                    out.units += u'"';
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            if (ch == '\\') {
                ++pos;
                if (pos >= text.size() || text[pos] == '\n')
                    throw CompileError(out.where, "unterminated string: expected '\"' before the end of the line");
                const char e = text[pos];
                unsigned value = 0;
                switch (e) {
                case 'n': value = '\n'; ++pos; break;
                case 't': value = '\t'; ++pos; break;
                case 'r': value = '\r'; ++pos; break;
                // \a is the character 0x08 that right-aligns a menu's shortcut text.
                case 'a': value = 0x08; ++pos; break;
                case 'b': value = 0x08; ++pos; break;
                case 'f': value = 0x0C; ++pos; break;
                case 'v': value = 0x0B; ++pos; break;
                case '\\': case '"': case '\'': case '?': value = static_cast<unsigned char>(e); ++pos; break;
                case 'x': case 'X': {
                    ++pos;
                    // The limit decides where the escape ends: "\x41BC" is the letter A followed
                    // by BC, but L"\x41BC" is the single unit 41BC.
                    const int maxDigits = wideString ? 4 : 2;
                    int count = 0;
                    while (count < maxDigits && pos < text.size() && HexValue(text[pos]) >= 0) {
                        value = value * 16 + HexValue(text[pos]);
                        ++pos;
                        ++count;
                    }
                    if (count == 0) throw CompileError(out.where, "expected hexadecimal digits after \\x in a string");
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        int count = 0;
                        // Up to three digits are read, so \101 is 65, the letter A, and \0
                        // followed by a character that is no octal digit is a zero.
                        while (count < 3 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7') {
                            value = value * 8 + (text[pos] - '0');
                            ++pos;
                            ++count;
                        }
                        if (!wideString && value > 0xFF)
                            throw CompileError(out.where, "octal escape out of range in a string");
                        break;
                    }
                    throw CompileError(out.where, std::string("unknown escape sequence '\\") + e + "' in a string");
                }
                // Values above 0xFF can arise only in wide literals; they have no single byte, so
                // they go into the units alone.
                if (value <= 0xFF) out.bytes += static_cast<char>(value);
                out.units += static_cast<char16_t>(value);
                continue;
            }
            size_t next = pos;
            char32_t codePoint = 0;
            if (!DecodeUtf8(text, next, codePoint)) throw CompileError(out.where, "invalid UTF-8 in a string");
            // The source bytes are copied unchanged, after decoding has shown them to be valid
            // UTF-8.
            out.bytes.append(text, pos, next - pos);
            AppendUtf16(out.units, codePoint);
            pos = next;
        }
        // The text keeps its quotes, prefix and escapes as written; messages and the comparison of
        // macro bodies use this form.
        out.text = text.substr(start, pos - start);
        return;
    }

    out.kind = TokenKind::Punct;
    // Pairs are tried before single characters, or << would come out as two separate < tokens.
    static const char* const twoChar[] = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||"};
    for (const char* op : twoChar) {
        if (text.compare(pos, 2, op) == 0) {
            out.text = op;
            pos += 2;
            return;
        }
    }
    // Whatever is left becomes a one-byte token, even a byte that belongs in no script; the parser
    // can then reject it, and Describe shows it in hexadecimal.
    out.text = std::string(1, c);
    ++pos;
}

// Tokens of one directive line; all get the directive's location.
std::vector<Token> LexLine(const std::string& text, const Location& where) {
    std::vector<Token> tokens;
    size_t pos = 0;
    int line = where.line;
    for (;;) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        if (pos >= text.size()) break;
        Token token;
        LexToken(text, pos, line, where.file, token);
        token.where = where;
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Compares spelling and not value: 16 and 0x10 differ, while a change of spacing between tokens
// makes no difference.
bool SameTokens(const std::vector<Token>& a, const std::vector<Token>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].text != b[i].text) return false;
    return true;
}

// Anything but the three script extensions counts as a header, from which only directives are
// used. The extension is lowered first, so APP.RC is still a script.
bool IsHeader(const std::string& path) {
    const std::string ext = ToLower(fs::path(path).extension().string());
    return ext != ".rc" && ext != ".rc2" && ext != ".dlg";
}

}  // namespace

// Reads one character at pos, which must be inside the text. On success pos moves past it; on
// failure both pos and codePoint are left as they were. The bytes E2 82 AC, for example, give 2,
// then 0x82, then 0x20AC.
bool DecodeUtf8(const std::string& text, size_t& pos, char32_t& codePoint) {
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    int extra = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        codePoint = lead;
        ++pos;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
    } else {
        return false;
    }
    // The last continuation byte has to exist before the loop indexes it, or a sequence cut off by
    // the end of the text would be read past its end.
    if (pos + extra >= text.size()) return false;
    for (int i = 1; i <= extra; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3F);
    }
    static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    // Refuses a character written in more bytes than it needs, such as C0 80 for zero, as well as
    // surrogates and values beyond the Unicode range.
    if (value < least[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    codePoint = value;
    pos += extra + 1;
    return true;
}

// Characters from 0x10000 up need a surrogate pair: 1F600 less 0x10000 is F600, whose upper bits
// give D83D and lower ten bits DE00.
void AppendUtf16(std::u16string& out, char32_t codePoint) {
    if (codePoint >= 0x10000) {
        codePoint -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
        out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    } else {
        out += static_cast<char16_t>(codePoint);
    }
}

std::string Describe(const Token& token) {
    switch (token.kind) {
    case TokenKind::End: return "the end of the file";
    case TokenKind::Identifier: return "'" + token.text + "'";
    case TokenKind::Number: return "the number " + token.text;
    case TokenKind::String: {
        // A long literal is cut to its first 37 characters, and a quote is put back so that the
        // message still shows a closed string.
        std::string shown = token.text.size() > 40 ? token.text.substr(0, 37) + "...\"" : token.text;
        return "the string " + shown;
    }
    case TokenKind::Punct: {
        const unsigned char c = static_cast<unsigned char>(token.text[0]);
        // Control and non-ASCII bytes are shown by number, since printing one byte of a longer
        // character would garble the message.
        if (c < 0x20 || c >= 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", c);
            return std::string("the byte ") + code;
        }
        return "'" + token.text + "'";
    }
    }
    return "?";
}

// Only the token is raised to upper case, so the keyword must be passed in capitals: "BEGIN"
// matches begin, but "begin" would match nothing.
bool IsKeyword(const Token& token, const char* keyword) {
    if (token.kind != TokenKind::Identifier) return false;
    const std::string& text = token.text;
    if (text.size() != std::strlen(keyword)) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != keyword[i]) return false;
    return true;
}

// The reading state of one file on the include stack. It stays here while files included from it
// are read, so position, line and open #if blocks are intact on return.
struct TokenStream::OpenFile {
    struct Condition {
        bool active = false;       // this branch is being read
        bool taken = false;        // some branch of this #if has been read (or none may be)
        bool sawElse = false;
        // Whether the text around the #if is being read; when it is not, no branch inside may
        // become active.
        bool outerActive = false;
        // Where the block was opened, for the message when its #endif is missing.
        Location where;
    };
    std::string path;
    std::string dir;
    std::string text;
    size_t pos = 0;
    int line = 1;
    // Stays true across blanks and comments and turns false at the first token, so a '#' counts as
    // a directive only at the start of a line.
    bool atLineStart = true;
    // The file's tokens are dropped and only its directives take effect, which lets a script
    // include C headers full of declarations.
    bool directivesOnly = false;
    std::vector<Condition> conditions;
};

TokenStream::TokenStream(const std::string& scriptPath, std::vector<std::string> includeDirs)
    : includeDirs_(std::move(includeDirs)) {
    scriptDir_ = fs::path(scriptPath).parent_path().string();
    // Gives the end token a location even when the script holds no token at all.
    last_ = {scriptPath, 1};
    PushFile(scriptPath, Location{scriptPath, 0});
    // The script is read in full whatever its extension, overriding what PushFile concluded from
    // the name.
    files_.back()->directivesOnly = false;
}

// Defined here because destroying the open files needs the complete OpenFile type.
TokenStream::~TokenStream() = default;

void TokenStream::AddDependency(const std::string& path) {
    // Paths are made absolute and normalised, so a file reached as a/../b.h and as b.h is listed
    // once, in the order first met.
    const std::string absolute = fs::absolute(path).lexically_normal().string();
    if (std::find(dependencies_.begin(), dependencies_.end(), absolute) == dependencies_.end())
        dependencies_.push_back(absolute);
}

void TokenStream::PushFile(const std::string& path, const Location& from) {
    // The script counts as one level. The limit also ends a file that includes itself without a
    // guard.
    if (static_cast<int>(files_.size()) >= MaxIncludeDepth)
        throw CompileError(from, "#include nested more than " + std::to_string(MaxIncludeDepth) + " deep");
    std::error_code ignored;
    const std::string key = fs::weakly_canonical(path, ignored).string();
    if (includedOnce_.count(key)) return;
    // Binary mode keeps the bytes as they are; carriage returns are skipped later as blanks.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (from.line == 0) throw CompileError(Location{path, 0}, "cannot open the script");
        throw CompileError(from, "cannot open '" + path + "'");
    }
    std::ostringstream content;
    content << in.rdbuf();
    auto file = std::make_unique<OpenFile>();
    file->path = path;
    file->dir = fs::path(path).parent_path().string();
    file->text = content.str();
    file->directivesOnly = IsHeader(path);
    files_.push_back(std::move(file));
    AddDependency(path);
}

bool TokenStream::Active() const {
    const OpenFile& file = *files_.back();
    // The innermost block is enough, because a branch becomes active only if the text around its
    // #if was.
    return file.conditions.empty() || file.conditions.back().active;
}

// Returns the path when found is true; otherwise the result is the list of directories searched,
// ready for the message. An absolute name is tried only as it stands.
std::string TokenStream::Resolve(const std::string& name, const std::string& fromDir, bool& found) const {
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    found = true;
    if (fs::path(relative).is_absolute()) {
        found = fs::is_regular_file(relative);
        return relative;
    }
    std::vector<std::string> dirs;
    // The order sets the priority: the directory of the naming file, then the script's, then the
    // include directories as given. The first regular file wins.
    dirs.push_back(fromDir);
    if (scriptDir_ != fromDir) dirs.push_back(scriptDir_);
    dirs.insert(dirs.end(), includeDirs_.begin(), includeDirs_.end());
    std::string looked;
    for (const std::string& dir : dirs) {
        const fs::path candidate = dir.empty() ? fs::path(relative) : fs::path(dir) / relative;
        if (fs::is_regular_file(candidate)) return candidate.string();
        looked += (looked.empty() ? "" : ", ") + (dir.empty() ? std::string(".") : dir);
    }
    found = false;
    return looked;
}

// Finds a file that a statement names, such as an icon, starting from the directory of the file
// where the name was written. It is recorded as a dependency but not read here.
std::string TokenStream::FindReferencedFile(const std::string& name, const Location& from) {
    std::string fromDir = fs::path(from.file).parent_path().string();
    bool found = false;
    const std::string result = Resolve(name, fromDir, found);
    if (!found) throw CompileError(from, "cannot find '" + name + "' (looked in " + result + ")");
    AddDependency(result);
    return result;
}

Token TokenStream::NextRaw() {
    while (!files_.empty()) {
        // Taken afresh on each round, because a directive may have pushed a file and the end of a
        // file pops one.
        OpenFile& f = *files_.back();
        const std::string& text = f.text;
        // Blanks and comments.
        while (f.pos < text.size()) {
            const char c = text[f.pos];
            if (c == '\n') {
                ++f.line;
                ++f.pos;
                f.atLineStart = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++f.pos;
            } else if (c == '\\' && f.pos + 1 < text.size() && (text[f.pos + 1] == '\n' || text[f.pos + 1] == '\r')) {
                // Outside directives a continuation needs no joining: the backslash is skipped
                // like a blank, and the line break is then counted as usual.
                ++f.pos;
            } else if (c == '/' && f.pos + 1 < text.size() && text[f.pos + 1] == '/') {
                while (f.pos < text.size() && text[f.pos] != '\n') ++f.pos;
            } else if (c == '/' && f.pos + 1 < text.size() && text[f.pos + 1] == '*') {
                const int startLine = f.line;
                f.pos += 2;
                for (;;) {
                    if (f.pos + 1 >= text.size())
                        throw CompileError({f.path, startLine}, "comment opened here is not closed: expected '*/'");
                    if (text[f.pos] == '*' && text[f.pos + 1] == '/') {
                        f.pos += 2;
                        break;
                    }
                    if (text[f.pos] == '\n') ++f.line;
                    ++f.pos;
                }
            } else {
                break;
            }
        }
        if (f.pos >= text.size()) {
            // A block must end in the file where it began; the message points to the innermost one
            // still open.
            if (!f.conditions.empty())
                throw CompileError(f.conditions.back().where, "#if without #endif: expected '#endif' before the end of the file");
            files_.pop_back();  // the end of the file is reported at the last token read
            continue;
        }
        // Directives are handled even in skipped branches, since otherwise the #endif that ends
        // the skipping would go unseen.
        if (f.atLineStart && text[f.pos] == '#') {
            Directive(f);
            continue;
        }
        f.atLineStart = false;
        Token token;
        LexToken(text, f.pos, f.line, f.path, token);
        // The token is dropped only after lexing, so strings and numbers must be well formed even
        // in skipped branches and headers.
        if (!Active() || f.directivesOnly) continue;
        last_ = token.where;
        return token;
    }
    // Reached once every file is finished, and again on each later call, so reading past the end
    // keeps giving end tokens.
    Token end;
    end.where = last_;
    return end;
}

// Gathers the directive's full line first and then acts on it. The line break is left for NextRaw,
// which counts it and marks the new line's start.
void TokenStream::Directive(OpenFile& f) {
    const std::string& text = f.text;
    // Taken before continuations move f.line on, so messages name the line with the '#'.
    const Location where{f.path, f.line};
    ++f.pos;  // '#'
    // The logical line: continuations joined, comments dropped, string literals kept whole.
    std::string line;
    while (f.pos < text.size()) {
        const char c = text[f.pos];
        const char next = f.pos + 1 < text.size() ? text[f.pos + 1] : '\0';
        if (c == '\n') break;
        if (c == '\\' && (next == '\n' || (next == '\r' && f.pos + 2 < text.size() && text[f.pos + 2] == '\n'))) {
            f.pos += next == '\n' ? 2 : 3;
            ++f.line;
            // A blank stands in for the join, as for a comment below, so the words on either side
            // do not run together.
            line += ' ';
            continue;
        }
        if (c == '/' && next == '/') {
            while (f.pos < text.size() && text[f.pos] != '\n') ++f.pos;
            break;
        }
        if (c == '/' && next == '*') {
            f.pos += 2;
            while (f.pos + 1 < text.size() && !(text[f.pos] == '*' && text[f.pos + 1] == '/')) {
                if (text[f.pos] == '\n') ++f.line;
                ++f.pos;
            }
            if (f.pos + 1 >= text.size()) throw CompileError(where, "comment opened here is not closed: expected '*/'");
            f.pos += 2;
            line += ' ';
            continue;
        }
        // Literals are copied without looking for comments, or the // in "a//b" would cut the line
        // short.
        if (c == '"') {
            line += c;
            ++f.pos;
            while (f.pos < text.size() && text[f.pos] != '"' && text[f.pos] != '\n') {
                // An escaped character is copied together with its backslash, so \" does not end
                // the literal.
                if (text[f.pos] == '\\' && f.pos + 1 < text.size() && text[f.pos + 1] != '\n') line += text[f.pos++];
                line += text[f.pos++];
            }
            if (f.pos < text.size() && text[f.pos] == '"') line += text[f.pos++];
            continue;
        }
        if (c != '\r') line += c;
        ++f.pos;
    }

    // Blanks between '#' and the name are allowed, as in # define.
    size_t p = 0;
    while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
    size_t nameEnd = p;
    while (nameEnd < line.size() && IsIdentChar(line[nameEnd])) ++nameEnd;
    const std::string name = line.substr(p, nameEnd - p);
    const std::string rest = line.substr(nameEnd);
    if (name.empty()) {
        if (rest.find_first_not_of(" \t") == std::string::npos) return;  // the null directive
        throw CompileError(where, "expected a directive name after '#'");
    }

    auto& conditions = f.conditions;
    if (name == "if" || name == "ifdef" || name == "ifndef") {
        OpenFile::Condition condition;
        condition.where = where;
        condition.outerActive = Active();
        // A block within skipped text is still recorded, so that its #endif matches, but its
        // condition is not evaluated. Marking it as taken keeps every later #elif and #else from
        // becoming active.
        if (!condition.outerActive) {
            condition.taken = true;
        } else if (name == "if") {
            condition.active = EvaluateCondition(rest, where);
            condition.taken = condition.active;
        } else {
            const std::vector<Token> tokens = LexLine(rest, where);
            if (tokens.size() != 1 || tokens[0].kind != TokenKind::Identifier)
                throw CompileError(where, "expected one macro name after #" + name);
            const bool defined = macros_.count(tokens[0].text) > 0;
            condition.active = name == "ifdef" ? defined : !defined;
            condition.taken = condition.active;
        }
        conditions.push_back(condition);
        return;
    }
    if (name == "elif" || name == "else" || name == "endif") {
        if (conditions.empty()) throw CompileError(where, "#" + name + " without #if");
        OpenFile::Condition& top = conditions.back();
        if (name == "endif") {
            conditions.pop_back();
            return;
        }
        if (top.sawElse) throw CompileError(where, "#" + name + " after #else: expected '#endif'");
        if (name == "else") {
            top.sawElse = true;
            // Read before taken is set. In #if 0, #elif 1, #else, the #elif sets taken, so the
            // #else stays inactive.
            top.active = top.outerActive && !top.taken;
            top.taken = true;
        } else if (top.outerActive && !top.taken) {
            top.active = EvaluateCondition(rest, where);
            top.taken = top.active;
        } else {
            top.active = false;
        }
        return;
    }
    // From here on directives have effects of their own, so in skipped text they are ignored,
    // unknown names and #error included.
    if (!Active()) return;

    if (name == "include") {
        Include(f, rest, where);
    } else if (name == "define") {
        Define(rest, where);
    } else if (name == "undef") {
        const std::vector<Token> tokens = LexLine(rest, where);
        if (tokens.size() != 1 || tokens[0].kind != TokenKind::Identifier)
            throw CompileError(where, "expected one macro name after #undef");
        macros_.erase(tokens[0].text);
    } else if (name == "pragma") {
        const std::vector<Token> tokens = LexLine(rest, where);
        if (!tokens.empty() && tokens[0].text == "once") {
            std::error_code ignored;
            // Only later inclusions are affected; the current reading of this file goes on to its
            // end.
            includedOnce_.insert(fs::weakly_canonical(f.path, ignored).string());
        }
    } else if (name == "error") {
        throw CompileError(where, "#error" + rest);
    } else if (name == "line") {
        // Line markers are ignored: messages name the file as written.
    } else {
        throw CompileError(where, "unknown directive '#" + name + "'");
    }
}

// The quoted and the angled form are searched alike, from the including file's directory on. The
// name is taken literally, without macros or escapes.
void TokenStream::Include(OpenFile& f, const std::string& rest, const Location& where) {
    size_t p = rest.find_first_not_of(" \t");
    if (p == std::string::npos || (rest[p] != '"' && rest[p] != '<'))
        throw CompileError(where, "expected \"file\" or <file> after #include");
    const char close = rest[p] == '"' ? '"' : '>';
    const size_t end = rest.find(close, p + 1);
    if (end == std::string::npos) throw CompileError(where, std::string("expected '") + close + "' to end the #include file name");
    if (rest.find_first_not_of(" \t", end + 1) != std::string::npos)
        throw CompileError(where, "unexpected text after the #include file name");
    const std::string name = rest.substr(p + 1, end - p - 1);
    bool found = false;
    const std::string path = Resolve(name, f.dir, found);
    if (!found) throw CompileError(where, "cannot find include file '" + name + "' (looked in " + path + ")");
    // The push adds to the stack but does not move the including file's state, so the caller's
    // reference to it stays valid.
    PushFile(path, where);
}

// The body is stored as tokens without replacing macros in it, so it may use names defined later.
// An empty body is allowed and makes the name vanish where it is used.
void TokenStream::Define(const std::string& rest, const Location& where) {
    size_t p = rest.find_first_not_of(" \t");
    if (p == std::string::npos || !IsIdentStart(rest[p])) throw CompileError(where, "expected a macro name after #define");
    size_t end = p;
    while (end < rest.size() && IsIdentChar(rest[end])) ++end;
    const std::string name = rest.substr(p, end - p);
    // Only a parenthesis directly after the name means parameters; #define A (1) has a body of
    // three tokens.
    if (end < rest.size() && rest[end] == '(')
        throw CompileError(where, "macro '" + name + "' takes parameters, which resource scripts do not support");
    Macro macro;
    macro.body = LexLine(rest.substr(end), where);
    macro.where = where;
    auto existing = macros_.find(name);
    // Repeating a definition with the same tokens is accepted, which lets two headers define the
    // same id.
    if (existing != macros_.end() && !SameTokens(existing->second.body, macro.body))
        throw CompileError(where, "'" + name + "' redefined with another value (first defined at " +
                                      existing->second.where.file + ":" + std::to_string(existing->second.where.line) + ")");
    macros_[name] = std::move(macro);
}

// Works in three passes: settle defined, replace macros, then parse what remains. The first must
// come first, because with FOO defined as 1, defined(FOO) would otherwise turn into defined(1).
bool TokenStream::EvaluateCondition(const std::string& rest, const Location& where) {
    std::vector<Token> tokens = LexLine(rest, where);
    if (tokens.empty()) throw CompileError(where, "expected an expression after #if");
    // defined NAME and defined(NAME) first, before any macro is replaced.
    std::vector<Token> resolved;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == TokenKind::Identifier && tokens[i].text == "defined") {
            size_t n = i + 1;
            const bool parenthesised = n < tokens.size() && tokens[n].text == "(";
            if (parenthesised) ++n;
            if (n >= tokens.size() || tokens[n].kind != TokenKind::Identifier)
                throw CompileError(where, "expected a macro name after 'defined'");
            Token value;
            value.kind = TokenKind::Number;
            value.number = macros_.count(tokens[n].text) ? 1 : 0;
            value.text = std::to_string(value.number);
            value.where = where;
            resolved.push_back(value);
            if (parenthesised) {
                ++n;
                if (n >= tokens.size() || tokens[n].text != ")") throw CompileError(where, "expected ')' after 'defined(NAME'");
            }
            // Skips the name and any closing parenthesis; the loop then steps to the token after
            // them.
            i = n;
            continue;
        }
        resolved.push_back(tokens[i]);
    }
    // Then every macro, to its full depth.
    std::vector<Token> expanded;
    // A queue, so that a macro's body can go back to the front and be examined again for further
    // macros.
    std::deque<Token> work(resolved.begin(), resolved.end());
    while (!work.empty()) {
        Token token = std::move(work.front());
        work.pop_front();
        auto macro = token.kind == TokenKind::Identifier ? macros_.find(token.text) : macros_.end();
        if (macro != macros_.end() && std::find(token.hidden.begin(), token.hidden.end(), token.text) == token.hidden.end()) {
            if (token.hidden.size() > MaxMacroNesting) throw CompileError(where, "macros nested too deeply");
            std::vector<Token> body = macro->second.body;
            for (Token& t : body) {
                // Tokens from a body take the directive's location, so errors point to the #if and
                // not to the #define.
                t.where = where;
                t.hidden = token.hidden;
                t.hidden.push_back(token.text);
            }
            work.insert(work.begin(), body.begin(), body.end());
            continue;
        }
        expanded.push_back(std::move(token));
    }
    ListSource source(std::move(expanded), where);
    const Value value = ParseExpression(source, "the #if condition", UndefinedNames::AreZero);
    // Catches leftovers such as the second number in #if 1 2, which the parser would leave unread.
    if (source.Peek().kind != TokenKind::End)
        throw CompileError(where, "unexpected " + Describe(source.Peek()) + " in the #if condition");
    return value.value != 0;
}

// Replaces macros one token at a time. A body goes to the front of pending_ and is looked at
// again, so nested macros unfold in order. NextRaw is called only when the queue is empty, so no
// directive can change the macros halfway through an expansion.
Token TokenStream::NextExpanded() {
    for (;;) {
        Token token;
        if (!pending_.empty()) {
            token = std::move(pending_.front());
            pending_.pop_front();
        } else {
            token = NextRaw();
        }
        if (token.kind == TokenKind::Identifier) {
            auto macro = macros_.find(token.text);
            // Each token carries the names it was expanded from, and these are not replaced again.
            // With A defined as B and B as A, A becomes B and then A, which stays as it is instead
            // of looping.
            if (macro != macros_.end() &&
                std::find(token.hidden.begin(), token.hidden.end(), token.text) == token.hidden.end()) {
                if (token.hidden.size() > MaxMacroNesting)
                    throw CompileError(token.where, "macro '" + token.text + "' nests too deeply");
                std::vector<Token> body = macro->second.body;
                for (Token& t : body) {
                    // Messages about a replaced token name the place where the macro was used.
                    t.where = token.where;
                    t.hidden = token.hidden;
                    t.hidden.push_back(token.text);
                }
                pending_.insert(pending_.begin(), body.begin(), body.end());
                continue;
            }
        }
        return token;
    }
}

// Reads ahead by at most one token and keeps it for Next. Doing so may already carry out
// directives and open or close files.
const Token& TokenStream::Peek() {
    if (!peeked_) {
        peek_ = NextExpanded();
        peeked_ = true;
    }
    return peek_;
}

Token TokenStream::Next() {
    if (peeked_) {
        peeked_ = false;
        return std::move(peek_);
    }
    return NextExpanded();
}

// Serves a fixed list of tokens in place of a file. The given location is reported for the end
// token, which Peek and Next return whenever the list is used up.
ListSource::ListSource(std::vector<Token> tokens, Location end) : tokens_(std::move(tokens)) { end_.where = std::move(end); }

const Token& ListSource::Peek() { return next_ < tokens_.size() ? tokens_[next_] : end_; }

Token ListSource::Next() { return next_ < tokens_.size() ? tokens_[next_++] : end_; }

}  // namespace rc
