// UTF-8 and UTF-16 for the host's command line, scripts and titles.
#pragma once

#include <string>

namespace device {

// Malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::u16string& utf16);

}  // namespace device
