#include "services/registry_format.h"

#include "services/settings_guide.h"
#include "services/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace device::services {

// ---------------------------------------------------------------------------------------------
// The store

bool KeyPathOrder::operator()(const std::u16string& a, const std::u16string& b) const {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        const unsigned x = a[i] == u'\\' ? 0u : a[i] + 1u;
        const unsigned y = b[i] == u'\\' ? 0u : b[i] + 1u;
        return x < y;
    }
    return a.size() < b.size();
}

bool RegStore::KeyExists(const std::u16string& path) const {
    const std::u16string folded = FoldAscii(path);
    if (folded.empty() || keys_.count(folded)) return true;
    const std::u16string prefix = folded + u'\\';
    auto it = keys_.lower_bound(prefix);
    return it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

RegKey* RegStore::FindKey(const std::u16string& path) {
    auto it = keys_.find(FoldAscii(path));
    return it == keys_.end() ? nullptr : &it->second;
}

const RegKey* RegStore::FindKey(const std::u16string& path) const {
    auto it = keys_.find(FoldAscii(path));
    return it == keys_.end() ? nullptr : &it->second;
}

RegKey& RegStore::CreateKey(const std::u16string& path) {
    RegKey& key = keys_[FoldAscii(path)];
    if (key.path.empty()) key.path = path;
    return key;
}

namespace {

uint32_t FoldedHash(const std::u16string& name) {
    uint32_t h = 2166136261u;
    for (char16_t c : name) h = (h ^ FoldAscii(c)) * 16777619u;
    return h;
}

}  // namespace

size_t RegKey::Where(const std::u16string& name, uint32_t hash) const {
    const size_t mask = index_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = index_[at];
        if (!slot.place || (slot.hash == hash && EqualsFoldedAscii(values[slot.place - 1].name, name))) return at;
    }
}

void RegKey::Grow() {
    std::vector<Slot> old(index_.empty() ? 8 : 2 * index_.size());
    old.swap(index_);
    const size_t mask = index_.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.place) continue;
        size_t at = slot.hash & mask;
        while (index_[at].place) at = (at + 1) & mask;
        index_[at] = slot;
    }
}

void RegKey::Reindex() {
    index_.assign(index_.size(), Slot());
    const size_t mask = index_.size() - 1;
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t hash = FoldedHash(values[i].name);
        size_t at = hash & mask;
        while (index_[at].place) at = (at + 1) & mask;
        index_[at] = Slot{static_cast<uint32_t>(i + 1), hash};
    }
}

const RegValue* RegKey::Find(const std::u16string& name) const {
    if (index_.empty()) return nullptr;
    const uint32_t place = index_[Where(name, FoldedHash(name))].place;
    return place ? &values[place - 1] : nullptr;
}

bool RegKey::Add(std::u16string name, DWORD type, const uint8_t* data, size_t size) {
    if (2 * (values.size() + 1) > index_.size()) Grow();
    const uint32_t hash = FoldedHash(name);
    Slot& slot = index_[Where(name, hash)];
    if (slot.place) return false;
    values.push_back(RegValue{std::move(name), type, std::vector<uint8_t>(data, data + size)});
    slot = Slot{static_cast<uint32_t>(values.size()), hash};
    return true;
}

void RegKey::Set(const std::u16string& name, DWORD type, const uint8_t* data, size_t size) {
    if (Add(name, type, data, size)) return;
    RegValue& target = values[index_[Where(name, FoldedHash(name))].place - 1];
    target.type = type;
    target.data.assign(data, data + size);
}

bool RegKey::Erase(const std::u16string& name) {
    if (index_.empty()) return false;
    const uint32_t place = index_[Where(name, FoldedHash(name))].place;
    if (!place) return false;
    values.erase(values.begin() + static_cast<long>(place - 1));
    Reindex();
    return true;
}

const RegValue* RegStore::FindValue(const std::u16string& path, const std::u16string& name) const {
    const RegKey* key = FindKey(path);
    return key ? key->Find(name) : nullptr;
}

void RegStore::SetValue(const std::u16string& path, const std::u16string& name, DWORD type, const uint8_t* data,
                        size_t size) {
    CreateKey(path).Set(name, type, data, size);
}

bool RegStore::DeleteValue(const std::u16string& path, const std::u16string& name) {
    RegKey* key = FindKey(path);
    return key && key->Erase(name);
}

bool SplitKeyPath(const std::u16string& path, std::vector<std::u16string>* components) {
    components->clear();
    if (path.empty()) return true;
    if (path.size() > MaxKeyPathUnits) return false;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(u'\\', start);
        const size_t stop = end == std::u16string::npos ? path.size() : end;
        if (stop == start || stop - start > MaxKeyNameUnits) return false;
        components->push_back(path.substr(start, stop - start));
        if (end == std::u16string::npos) return true;
        start = end + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

void AppendHex4(std::string& out, unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04x", value & 0xFFFF);
    out += buffer;
}

bool IsLoneSurrogateAt(const std::u16string& s, size_t i) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) return !(i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF);
    if (c >= 0xDC00 && c <= 0xDFFF) return !(i > 0 && s[i - 1] >= 0xD800 && s[i - 1] <= 0xDBFF);
    return false;
}

// Appends the UTF-8 of s[i] (and of its pair's second half), returning the units used.
size_t AppendUnitUtf8(std::string& out, const std::u16string& s, size_t i) {
    const size_t n = (s[i] >= 0xD800 && s[i] <= 0xDBFF) ? 2 : 1;
    out += Utf16ToUtf8(s.data() + i, n);
    return n;
}

void AppendQuoted(std::string& out, const std::u16string& s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const char16_t c = s[i];
        if (c >= 0x20 && c < 0x7F && c != u'\\' && c != u'"') {  // most names and texts
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        switch (c) {
            case u'\\': out += "\\\\"; ++i; continue;
            case u'"': out += "\\\""; ++i; continue;
            case u'\t': out += "\\t"; ++i; continue;
            case u'\n': out += "\\n"; ++i; continue;
            case u'\r': out += "\\r"; ++i; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7F || IsLoneSurrogateAt(s, i)) {
            out += "\\u";
            AppendHex4(out, c);
            ++i;
            continue;
        }
        i += AppendUnitUtf8(out, s, i);
    }
    out += '"';
}

void AppendKeyPath(std::string& out, const std::u16string& path) {
    for (size_t i = 0; i < path.size();) {
        const char16_t c = path[i];
        if (c < 0x20 || c == 0x7F || c == u'%' || IsLoneSurrogateAt(path, i)) {
            out += '%';
            AppendHex4(out, c);
            ++i;
            continue;
        }
        i += AppendUnitUtf8(out, path, i);
    }
}

// A REG_SZ is written as text when the text form gives back exactly its bytes.
bool TextRoundTrips(const RegValue& v) {
    const size_t n = v.data.size();
    return v.type == REG_SZ && n >= 2 && n % 2 == 0 && v.data[n - 1] == 0 && v.data[n - 2] == 0;
}

std::u16string UnitsOf(const std::vector<uint8_t>& data, size_t units) {
    std::u16string s(units, u'\0');
    for (size_t i = 0; i < units; ++i) s[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return s;
}

void AppendHexList(std::string& out, const std::vector<uint8_t>& data, size_t column) {
    static const char digits[] = "0123456789abcdef";
    // Written straight into the string: a value may be megabytes and is saved on every change.
    const size_t start = out.size();
    out.resize(start + data.size() * 3 + (data.size() / 20 + 1) * 4);
    char* p = &out[start];
    for (size_t i = 0; i < data.size(); ++i) {
        if (i) {
            *p++ = ',';
            ++column;
            if (column > 76) {
                *p++ = '\\';
                *p++ = '\n';
                *p++ = ' ';
                *p++ = ' ';
                column = 2;
            }
        }
        *p++ = digits[data[i] >> 4];
        *p++ = digits[data[i] & 15];
        column += 2;
    }
    out.resize(static_cast<size_t>(p - out.data()));
}

void AppendValue(std::string& out, const RegValue& v) {
    const size_t start = out.size();
    AppendQuoted(out, v.name);
    out += '=';
    if (v.type == REG_DWORD && v.data.size() == 4) {
        static const char digits[] = "0123456789abcdef";
        char text[14] = "dword:";
        for (int i = 0; i < 8; ++i) {
            const uint8_t byte = v.data[3 - i / 2];
            text[6 + i] = digits[i % 2 ? byte & 15 : byte >> 4];
        }
        out.append(text, 14);
    } else if (TextRoundTrips(v)) {
        AppendQuoted(out, UnitsOf(v.data, v.data.size() / 2 - 1));
    } else {
        if (v.type == REG_BINARY) {
            out += "hex:";
        } else {
            char buffer[24];
            std::snprintf(buffer, sizeof buffer, "hex(%x):", static_cast<unsigned>(v.type));
            out += buffer;
        }
        AppendHexList(out, v.data, out.size() - start);  // a quoted name holds no raw line break
    }
    out += '\n';
}

}  // namespace

std::string SerializeSettings(const RegStore& store) {
    // Room for the usual case (ASCII names, numbers and bytes), so that a large file is not
    // copied over and over as it grows.
    size_t room = 256;
    for (const auto& [folded, key] : store.Keys()) {
        room += key.path.size() + 8;
        for (const RegValue& v : key.values) room += v.name.size() + 3 * v.data.size() + v.data.size() / 8 + 24;
    }
    std::string out;
    out.reserve(room);
    out += "; Settings of Tamberlune (HKEY_CURRENT_USER), kept by the program.\n"
           "; Edit only while it is closed. Its format is described in\n"
           "; " + SettingsGuidePath() + "\n";
    for (const auto& [folded, key] : store.Keys()) {
        out += "\n[";
        AppendKeyPath(out, key.path);
        out += "]\n";
        for (const RegValue& v : key.values) AppendValue(out, v);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

class Parser {
public:
    Parser(const std::string& text, RegStore* store, ParseError* error) : text_(text), store_(store), error_(error) {}

    bool Run() {
        if (text_.size() > MaxFileBytes) return FailFile("it is larger than the largest settings file read (256 MiB)");
        if (const void* nul = std::memchr(text_.data(), 0, text_.size())) {
            line_ = 1 + static_cast<size_t>(std::count(text_.data(), static_cast<const char*>(nul), '\n'));
            return Fail("it holds a NUL byte (the file is not text)");
        }
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;  // a byte-order mark some editors add
        while (pos_ < text_.size()) {
            ++line_;
            if (!NextLine()) return false;
            if (!ParseLine()) return false;
        }
        return true;
    }

private:
    // Takes the next physical line into [begin_, end_), without its line ending.
    bool NextLine() {
        const size_t nl = text_.find('\n', pos_);
        begin_ = pos_;
        end_ = nl == std::string::npos ? text_.size() : nl;
        pos_ = nl == std::string::npos ? text_.size() : nl + 1;
        if (end_ > begin_ && text_[end_ - 1] == '\r') --end_;
        if (!IsValidUtf8(text_.data() + begin_, end_ - begin_)) return Fail("it is not valid UTF-8");
        cur_ = begin_;
        return true;
    }

    void SkipBlanks() {
        while (cur_ < end_ && (text_[cur_] == ' ' || text_[cur_] == '\t')) ++cur_;
    }

    bool AtLineEnd() {
        SkipBlanks();
        return cur_ == end_;
    }

    bool ParseLine() {
        SkipBlanks();
        if (cur_ == end_) return true;
        const char c = text_[cur_];
        if (c == ';' || c == '#') return true;
        if (c == '[') return ParseSection();
        if (c == '"') return ParseValue();
        return Fail("expected a [key] line, a \"name\"=value line or a comment");
    }

    bool ParseSection() {
        size_t close = end_;
        while (close > cur_ && (text_[close - 1] == ' ' || text_[close - 1] == '\t')) --close;
        if (close - cur_ < 2 || text_[close - 1] != ']') return Fail("a [key] line must end with ']'");
        std::u16string path;
        const std::u16string raw = Utf8ToUtf16(text_.data() + cur_ + 1, close - cur_ - 2);
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == u'%') {
                unsigned value;
                if (!Hex4(raw, i + 1, &value)) return Fail("'%' in a key must be followed by four hex digits");
                path.push_back(static_cast<char16_t>(value));
                i += 4;
            } else {
                path.push_back(raw[i]);
            }
        }
        std::vector<std::u16string> components;
        if (!SplitKeyPath(path, &components))
            return Fail("bad key path (empty part, a part over 255 characters, or over 4096 in all)");
        key_ = &store_->CreateKey(path);
        return true;
    }

    static bool Hex4(const std::u16string& s, size_t at, unsigned* value) {
        if (at + 4 > s.size()) return false;
        unsigned v = 0;
        for (size_t k = 0; k < 4; ++k) {
            const int d = HexDigit(s[at + k]);
            if (d < 0) return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
        *value = v;
        return true;
    }

    static int HexDigit(char16_t c) {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    }

    // Reads a quoted string at cur_ (which is on the opening quote).
    bool ParseQuoted(std::u16string* out, size_t limit, const char* what) {
        ++cur_;
        size_t runStart = cur_;
        bool ascii = true;  // the run so far: copied unit for unit, with no decoding
        auto flush = [&](size_t upTo) {
            if (upTo <= runStart) return;
            if (ascii) out->append(text_.begin() + static_cast<long>(runStart), text_.begin() + static_cast<long>(upTo));
            else *out += Utf8ToUtf16(text_.data() + runStart, upTo - runStart);
            ascii = true;
        };
        while (cur_ < end_) {
            const char c = text_[cur_];
            if (c == '"') {
                flush(cur_);
                ++cur_;
                if (out->size() > limit) return Fail(std::string(what) + " is too long");
                return true;
            }
            if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                return Fail(std::string("a control character inside ") + what + " must be written as an escape");
            if (c == '\\') {
                flush(cur_);
                if (cur_ + 1 >= end_) break;
                const char e = text_[cur_ + 1];
                cur_ += 2;
                switch (e) {
                    case '\\': out->push_back(u'\\'); break;
                    case '"': out->push_back(u'"'); break;
                    case 't': out->push_back(u'\t'); break;
                    case 'n': out->push_back(u'\n'); break;
                    case 'r': out->push_back(u'\r'); break;
                    case 'u': {
                        unsigned value = 0;
                        const std::u16string digits = end_ - cur_ >= 4 ? Utf8ToUtf16(text_.data() + cur_, 4) : u"";
                        if (!Hex4(digits, 0, &value)) return Fail("\\u must be followed by four hex digits");
                        out->push_back(static_cast<char16_t>(value));
                        cur_ += 4;
                        break;
                    }
                    default: return Fail(std::string("unknown escape '\\") + e + "' in " + what);
                }
                runStart = cur_;
                continue;
            }
            ++cur_;
        }
        return Fail(std::string(what) + " has no closing quote");
    }

    bool ParseValue() {
        if (!key_) return Fail("a value before the first [key] line");
        std::u16string name;
        if (!ParseQuoted(&name, MaxValueNameUnits, "the value name")) return false;
        SkipBlanks();
        if (cur_ == end_ || text_[cur_] != '=') return Fail("expected '=' after the value name");
        ++cur_;
        SkipBlanks();
        if (cur_ < end_ && text_[cur_] == '"') {
            std::u16string text;
            if (!ParseQuoted(&text, MaxValueDataBytes / 2 - 1, "the text")) return false;
            if (!AtLineEnd()) return Fail("unexpected characters after the closing quote");
            std::vector<uint8_t> bytes;
            bytes.reserve(text.size() * 2 + 2);
            for (char16_t u : text) {
                bytes.push_back(static_cast<uint8_t>(u & 0xFF));
                bytes.push_back(static_cast<uint8_t>(u >> 8));
            }
            bytes.push_back(0);
            bytes.push_back(0);
            return Add(name, REG_SZ, bytes.data(), bytes.size());
        }
        if (StartsWithWord("dword:")) {
            cur_ += 6;
            unsigned value = 0;
            size_t digits = 0;
            while (cur_ < end_ && HexDigit(static_cast<unsigned char>(text_[cur_])) >= 0) {
                value = value * 16 + static_cast<unsigned>(HexDigit(static_cast<unsigned char>(text_[cur_])));
                ++cur_;
                if (++digits > 8) return Fail("a dword has at most 8 hex digits");
            }
            if (!digits || !AtLineEnd()) return Fail("a dword is 1 to 8 hex digits, e.g. dword:d1140040");
            const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
            return Add(name, REG_DWORD, bytes, 4);
        }
        if (StartsWithWord("hex")) {
            cur_ += 3;
            DWORD type = REG_BINARY;
            if (cur_ < end_ && text_[cur_] == '(') {
                ++cur_;
                unsigned long long t = 0;
                size_t digits = 0;
                while (cur_ < end_ && HexDigit(static_cast<unsigned char>(text_[cur_])) >= 0) {
                    t = t * 16 + static_cast<unsigned>(HexDigit(static_cast<unsigned char>(text_[cur_])));
                    ++cur_;
                    if (++digits > 8) return Fail("a type number has at most 8 hex digits");
                }
                if (!digits || cur_ >= end_ || text_[cur_] != ')') return Fail("expected hex(N): with N a hex type number");
                ++cur_;
                type = static_cast<DWORD>(t);
            }
            if (cur_ >= end_ || text_[cur_] != ':') return Fail("expected ':' after hex");
            ++cur_;
            std::vector<uint8_t> bytes;
            if (!ParseHexList(&bytes)) return false;
            return Add(name, type, bytes.data(), bytes.size());
        }
        return Fail("unknown kind of value (expected \"text\", dword:, hex: or hex(N):)");
    }

    bool Add(std::u16string& name, DWORD type, const uint8_t* data, size_t size) {
        if (key_->Add(std::move(name), type, data, size)) return true;
        return Fail("the value \"" + Utf16ToUtf8(name) + "\" is given twice in this key");
    }

    bool StartsWithWord(const char* word) const {
        const size_t n = std::strlen(word);
        if (end_ - cur_ < n) return false;
        for (size_t i = 0; i < n; ++i) {
            char c = text_[cur_ + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != word[i]) return false;
        }
        return true;
    }

    // Bytes of one or two hex digits separated by commas; a line ending in '\' goes on.
    bool ParseHexList(std::vector<uint8_t>* bytes) {
        bool needByte = false;  // after a comma
        for (;;) {
            SkipBlanks();
            if (cur_ < end_ && text_[cur_] == '\\') {
                ++cur_;
                if (!AtLineEnd()) return Fail("'\\' continues a hex list only at the end of a line");
                if (pos_ >= text_.size()) return Fail("the hex list goes on past the end of the file");
                ++line_;
                if (!NextLine()) return false;
                continue;
            }
            if (cur_ == end_) {
                if (needByte) return Fail("a hex list must not end with ','");
                return true;
            }
            if (!needByte && !bytes->empty()) {
                if (text_[cur_] != ',') return Fail("expected ',' between hex bytes");
                ++cur_;
                needByte = true;
                continue;
            }
            const int hi = HexDigit(static_cast<unsigned char>(text_[cur_]));
            if (hi < 0) return Fail("bad hex byte");
            ++cur_;
            int value = hi;
            if (cur_ < end_) {
                const int lo = HexDigit(static_cast<unsigned char>(text_[cur_]));
                if (lo >= 0) {
                    value = hi * 16 + lo;
                    ++cur_;
                }
            }
            if (cur_ < end_ && HexDigit(static_cast<unsigned char>(text_[cur_])) >= 0) return Fail("a hex byte has at most two digits");
            if (bytes->size() >= MaxValueDataBytes) return Fail("the value is larger than 16 MiB");
            bytes->push_back(static_cast<uint8_t>(value));
            needByte = false;
        }
    }

    bool Fail(const std::string& message) {
        error_->line = line_;
        error_->message = message;
        return false;
    }

    bool FailFile(const std::string& message) {
        error_->line = 0;
        error_->message = message;
        return false;
    }

    const std::string& text_;
    RegStore* store_;
    ParseError* error_;
    size_t pos_ = 0;
    size_t line_ = 0;
    size_t begin_ = 0, end_ = 0, cur_ = 0;
    RegKey* key_ = nullptr;  // of the last [key] line
};

}  // namespace

bool ParseSettings(const std::string& text, RegStore* store, ParseError* error) {
    RegStore parsed;
    Parser parser(text, &parsed, error);
    if (!parser.Run()) return false;
    *store = std::move(parsed);
    return true;
}

}  // namespace device::services
