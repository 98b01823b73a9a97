#include "services/rtf_text.h"

#include "services/text.h"

#include <cstring>
#include <vector>

namespace device::services {
namespace {

constexpr size_t MaxWordLength = 32;   // longer runs of letters are not control words we know
constexpr size_t MaxNumberDigits = 10;
constexpr int MaxFallback = 16;
constexpr size_t MaxDepth = 1000;  // deeper groups share the state of the deepest one kept

struct Group {
    int fallback = 1;   // \ucN: characters that stand for each \uN, skipped after it
    bool skip = false;  // a destination that holds none of the document's text
};

struct Symbol {
    const char* word;
    char16_t text;
};

// Control words that stand for a character; \par and its kin end a line.
constexpr Symbol Symbols[] = {
    {"par", u'\n'},       {"line", u'\n'},      {"sect", u'\n'},      {"page", u'\n'},
    {"row", u'\n'},       {"tab", u'\t'},       {"cell", u'\t'},      {"emdash", 0x2014},
    {"endash", 0x2013},   {"lquote", 0x2018},   {"rquote", 0x2019},   {"ldblquote", 0x201C},
    {"rdblquote", 0x201D}, {"bullet", 0x2022},  {"emspace", 0x2003},  {"enspace", 0x2002},
    {"qmspace", 0x2005},
};

// Destinations whose contents are not text of the document.
constexpr const char* Hidden[] = {
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf",
    "footer", "footerl", "footerr", "footerf", "footnote", "fldinst", "listtable", "listoverridetable",
    "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping", "datastore", "latentstyles",
    "filetbl", "revtbl", "userprops", "nonshppict",
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Reader {
public:
    explicit Reader(const std::string& rtf) : in_(rtf) { groups_.push_back(Group{}); }

    std::string Run() {
        while (at_ < in_.size()) {
            const char c = in_[at_++];
            switch (c) {
                case '{':
                    if (groups_.size() < MaxDepth) {
                        groups_.push_back(groups_.back());
                    } else {
                        ++tooDeep_;
                    }
                    pendingFallback_ = 0;
                    break;
                case '}':
                    if (tooDeep_) {
                        --tooDeep_;
                    } else if (groups_.size() > 1) {
                        groups_.pop_back();
                    }
                    pendingFallback_ = 0;
                    break;
                case '\\': Control(); break;
                case '\r':
                case '\n': break;
                default: Character(static_cast<unsigned char>(c)); break;
            }
        }
        return Utf16ToUtf8(out_);
    }

private:
    // A character of the text; the fallbacks of a \uN are dropped.
    void Character(char16_t c) {
        if (pendingFallback_ > 0) {
            --pendingFallback_;
            return;
        }
        Emit(c);
    }
    void Emit(char16_t c) {
        if (!groups_.back().skip) out_.push_back(c);
    }

    void Control() {
        if (at_ >= in_.size()) return;
        const char c = in_[at_];
        if (IsLetter(c)) return Word();
        ++at_;
        switch (c) {
            case '\'': {
                const int high = at_ < in_.size() ? HexValue(in_[at_]) : -1;
                const int low = high >= 0 && at_ + 1 < in_.size() ? HexValue(in_[at_ + 1]) : -1;
                at_ += (high >= 0) + (low >= 0);  // a damaged escape goes with its digits
                if (high < 0 || low < 0) return;
                Character(static_cast<char16_t>(high * 16 + low));
                return;
            }
            case '\\':
            case '{':
            case '}': Character(static_cast<unsigned char>(c)); return;
            case '~': Character(0x00A0); return;
            case '_': Character(0x2011); return;
            case '*': groups_.back().skip = true; return;
            case '\r':
            case '\n': Emit(u'\n'); return;  // a backslash before a line end is \par
            default: return;                 // \- (an optional hyphen) and the like show nothing
        }
    }

    void Word() {
        const size_t start = at_;
        while (at_ < in_.size() && IsLetter(in_[at_])) ++at_;
        const std::string word = in_.substr(start, at_ - start);
        bool hasNumber = false, negative = false;
        long number = 0;
        if (at_ < in_.size() && in_[at_] == '-' && at_ + 1 < in_.size() && IsDigit(in_[at_ + 1])) {
            negative = true;
            ++at_;
        }
        for (size_t digits = 0; at_ < in_.size() && IsDigit(in_[at_]); ++at_)
            if (digits++ < MaxNumberDigits) {
                number = number * 10 + (in_[at_] - '0');
                hasNumber = true;
            }
        if (negative) number = -number;
        if (at_ < in_.size() && in_[at_] == ' ') ++at_;  // the space that ends a control word
        if (word.size() > MaxWordLength) return;

        if (word == "u" && hasNumber) {
            // Values above 32767 may be written as they are or, as the format asks, negative.
            pendingFallback_ = 0;
            Emit(static_cast<char16_t>(number < 0 ? number + 65536 : number));
            pendingFallback_ = groups_.back().fallback;
            return;
        }
        pendingFallback_ = 0;
        if (word == "uc") {
            groups_.back().fallback = hasNumber && number >= 0 ? static_cast<int>(number < MaxFallback ? number : MaxFallback) : 1;
            return;
        }
        if (word == "bin") {
            // Raw bytes follow; they are never text.
            const size_t left = in_.size() - at_;
            at_ += hasNumber && number > 0 && static_cast<size_t>(number) < left ? static_cast<size_t>(number) : left;
            return;
        }
        for (const char* hidden : Hidden)
            if (word == hidden) {
                groups_.back().skip = true;
                return;
            }
        for (const Symbol& symbol : Symbols)
            if (word == symbol.word) {
                Emit(symbol.text);
                return;
            }
    }

    const std::string& in_;
    size_t at_ = 0;
    std::vector<Group> groups_;
    size_t tooDeep_ = 0;
    int pendingFallback_ = 0;
    std::u16string out_;
};

}  // namespace

std::string RtfToPlainText(const std::string& rtf) { return Reader(rtf).Run(); }

}  // namespace device::services
