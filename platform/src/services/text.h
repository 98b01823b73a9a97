// Text conversions the services share: the settings file and the desktop clipboard speak
// UTF-8, the system API UTF-16; the host uses the same two for its command line and scripts.
// Nothing here ever reads past the length it is given.
#pragma once

#include <cstddef>
#include <string>

namespace device::services {

// Malformed sequences (bad lead bytes, truncated or overlong forms, surrogates, values above
// U+10FFFF) become U+FFFD, one per offending byte.
std::u16string Utf8ToUtf16(const char* utf8, size_t length);
inline std::u16string Utf8ToUtf16(const std::string& utf8) { return Utf8ToUtf16(utf8.data(), utf8.size()); }

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(const char* utf8, size_t length);

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const char16_t* utf16, size_t length);
inline std::string Utf16ToUtf8(const std::u16string& utf16) { return Utf16ToUtf8(utf16.data(), utf16.size()); }

// True when every surrogate is part of a pair.
bool IsWellFormedUtf16(const char16_t* utf16, size_t length);

// The length of a zero-terminated UTF-16 string, looking at no more than `limit` units;
// returns `limit` when there is no terminator within it.
size_t BoundedLength(const char16_t* text, size_t limit);

// ASCII case folding: only A-Z change.
char16_t FoldAscii(char16_t c);
std::u16string FoldAscii(const std::u16string& text);
bool EqualsFoldedAscii(const std::u16string& a, const std::u16string& b);

}  // namespace device::services
