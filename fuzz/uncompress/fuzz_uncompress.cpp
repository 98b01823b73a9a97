// Feeds UnCompress and ExpandBlock arbitrary streams and lengths, and holds every result
// against the plain reference decoder: the fast paths must neither touch a byte outside
// their buffers nor give a different answer. The benchmark's wide-copy decoder is held to
// the same answers, so that it stays a fair yardstick.
//
// Input: two bytes of expanded length (big-endian), one control byte, then the stream.
// Control bit 0 routes the whole input through ExpandBlock as a block instead; the other
// bits cut the compressed length short of the bytes that follow.
#include "bench/book/reference_decoder.h"
#include "bench/book/wide_copy_decoder.h"
#include "book/lesson_resource.h"
#include "device/msgbox.h"
#include "device/testing.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

int g_boxes = 0;

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        device::testing::SetMessageBoxResponder([](const std::u16string&, const std::u16string&, UINT) {
            ++g_boxes;
            return IDOK;
        });
        return true;
    }();
    (void)quiet;
    if (size < 3 || size > 70000) return 0;

    const int expanded = (data[0] << 8) | data[1];
    const uint8_t control = data[2];
    const size_t available = size - 3;
    // An exact-size copy, so that the sanitizer sees any read past it.
    uint8_t* stream = static_cast<uint8_t*>(std::malloc(available ? available : 1));
    if (available) std::memcpy(stream, data + 3, available);

    g_boxes = 0;
    int status = 0;
    if (control & 1) {
        BYTE* text = ExpandBlock(stream, static_cast<int>(available), &status);
        if (text) {
            const int u = (stream[2] << 8) | stream[3];
            Check(text[u] == 0);
            std::free(text);
        } else {
            Check(status >= LoadStatusBadBlock && status <= LoadStatusExpandError);
        }
    } else {
        const int cut = control >> 1;
        const int compressed = static_cast<int>(available) - (cut < static_cast<int>(available) ? cut : 0);
        BYTE* text = UnCompress(stream, compressed, expanded, &status);
        uint8_t* reference = ReferenceUnCompress(stream, compressed, expanded);
        uint8_t* wide = WideCopyUnCompress(stream, compressed, expanded);
        Check((text == nullptr) == (reference == nullptr));
        Check((wide == nullptr) == (reference == nullptr));
        if (text) {
            Check(std::memcmp(text, reference, static_cast<size_t>(expanded) + 1) == 0);
            Check(std::memcmp(wide, reference, static_cast<size_t>(expanded) + 1) == 0);
            Check(g_boxes == 0);
        } else {
            Check(status == (expanded == 0 ? LoadStatusNoLength : LoadStatusExpandError));
            Check(g_boxes == (expanded == 0 ? 0 : 1));
        }
        std::free(text);
        std::free(reference);
        std::free(wide);
    }
    std::free(stream);
    return 0;
}
