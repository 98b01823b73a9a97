// Tokens of a resource script, with the preprocessor folded in.
//
// The script language is line-oriented only in its directives (#include, #define, #if...),
// so the stream handles those itself and hands the parser plain tokens with every
// object-like macro already replaced. Files named by #include that are C headers (anything
// but .rc, .rc2, .dlg) contribute their directives only, as the familiar compiler treats
// them: a header of #defines may also hold declarations the script cannot use.
#pragma once

#include "diagnostics.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace rc {

enum class TokenKind { End, Identifier, Number, String, Punct };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;        // identifier or punctuator; a literal's spelling
    uint64_t number = 0;     // Number
    bool isLong = false;     // Number with an L suffix
    bool wide = false;       // String written L"..."
    std::string bytes;       // String: the literal text as UTF-8, escapes as single bytes
    std::u16string units;    // String: the same as UTF-16, escapes as single units
    Location where;
    std::vector<std::string> hidden;  // macros this token came from: not expanded again
};

// How a token reads in a message: "identifier 'FOO'", "',' ", "end of file".
std::string Describe(const Token& token);

// Keywords of the script are not case-sensitive.
bool IsKeyword(const Token& token, const char* keyword);

class TokenSource {
public:
    virtual ~TokenSource() = default;
    virtual const Token& Peek() = 0;
    virtual Token Next() = 0;
};

struct Macro {
    std::vector<Token> body;
    Location where;
};

class TokenStream : public TokenSource {
public:
    TokenStream(const std::string& scriptPath, std::vector<std::string> includeDirs);
    ~TokenStream() override;

    const Token& Peek() override;
    Token Next() override;

    // A file named by a statement (BITMAP, ICON, RCDATA): next to the file that names it,
    // next to the script, then in each include folder. Throws when none has it.
    std::string FindReferencedFile(const std::string& name, const Location& from);
    // Every file read so far: the script, its includes, the files its statements named.
    const std::vector<std::string>& Dependencies() const { return dependencies_; }
    void AddDependency(const std::string& path);

private:
    struct OpenFile;
    struct Cursor;

    Token NextExpanded();
    Token NextRaw();
    void Directive(OpenFile& file);
    void Include(OpenFile& file, const std::string& rest, const Location& where);
    void Define(const std::string& rest, const Location& where);
    bool EvaluateCondition(const std::string& rest, const Location& where);
    bool Active() const;
    void PushFile(const std::string& path, const Location& from);
    std::string Resolve(const std::string& name, const std::string& fromDir, bool& found) const;

    std::vector<std::unique_ptr<OpenFile>> files_;
    std::vector<std::string> includeDirs_;
    std::string scriptDir_;
    std::map<std::string, Macro> macros_;
    std::set<std::string> includedOnce_;
    std::deque<Token> pending_;
    std::vector<std::string> dependencies_;
    Location last_;
    bool peeked_ = false;
    Token peek_;
};

// Tokens held in a list, with the stream's macro expansion already done (for #if).
class ListSource : public TokenSource {
public:
    ListSource(std::vector<Token> tokens, Location end);
    const Token& Peek() override;
    Token Next() override;

private:
    std::vector<Token> tokens_;
    size_t next_ = 0;
    Token end_;
};

// Decodes one UTF-8 sequence at text[pos], advancing pos. False for a malformed one.
bool DecodeUtf8(const std::string& text, size_t& pos, char32_t& codePoint);
void AppendUtf16(std::u16string& out, char32_t codePoint);

}  // namespace rc
