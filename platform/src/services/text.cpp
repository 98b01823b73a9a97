#include "services/text.h"

namespace device::services {
namespace {

// Decodes one well-formed sequence at `i`; returns its length, or 0 when it is malformed.
size_t DecodeOne(const unsigned char* s, size_t length, size_t i, char32_t* out) {
    const unsigned char b = s[i];
    if (b < 0x80) {
        *out = b;
        return 1;
    }
    size_t need;
    char32_t value;
    char32_t minimum;
    if ((b & 0xE0) == 0xC0) {
        need = 2, value = b & 0x1F, minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        need = 3, value = b & 0x0F, minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        need = 4, value = b & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (length - i < need) return 0;
    for (size_t k = 1; k < need; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (s[i + k] & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *out = value;
    return need;
}

}  // namespace

std::u16string Utf8ToUtf16(const char* utf8, size_t length) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    std::u16string out;
    out.reserve(length);
    for (size_t i = 0; i < length;) {
        char32_t c;
        const size_t used = DecodeOne(s, length, i, &c);
        if (!used) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        i += used;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

bool IsValidUtf8(const char* utf8, size_t length) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    for (size_t i = 0; i < length;) {
        if (s[i] < 0x80) {  // most of any text here
            ++i;
            continue;
        }
        char32_t c;
        const size_t used = DecodeOne(s, length, i, &c);
        if (!used) return false;
        i += used;
    }
    return true;
}

std::string Utf16ToUtf8(const char16_t* utf16, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool IsWellFormedUtf16(const char16_t* utf16, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= length || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

size_t BoundedLength(const char16_t* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

std::u16string FoldAscii(const std::u16string& text) {
    std::u16string out(text);
    for (char16_t& c : out) c = FoldAscii(c);
    return out;
}

bool EqualsFoldedAscii(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

}  // namespace device::services
