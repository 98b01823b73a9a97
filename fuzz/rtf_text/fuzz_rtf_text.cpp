// Reads any bytes as Rich Text. The text must come out as well-formed UTF-8 and never grow
// beyond what the input can stand for: two bytes of text for each byte of input at most.
#include "fuzz/common/fuzz_support.h"
#include "services/rtf_text.h"
#include "services/text.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string rtf(reinterpret_cast<const char*>(data), size);
    const std::string text = device::services::RtfToPlainText(rtf);
    fuzz::Check(device::services::IsValidUtf8(text.data(), text.size()));
    fuzz::Check(text.size() <= 2 * size);
    return 0;
}
