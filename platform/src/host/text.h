// UTF-8 and UTF-16 for the host's command line, scripts and titles: the services' own
// conversions (malformed sequences become U+FFFD).
#pragma once

#include "services/text.h"

namespace device {

using services::Utf16ToUtf8;
using services::Utf8ToUtf16;

}  // namespace device
