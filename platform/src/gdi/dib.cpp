// Bitmaps from BMP resources (device-independent bitmaps without their file header).
#include "gdi/objects.h"

#include "internal/gdi_internal.h"

#include <cstdlib>
#include <new>

using namespace device::gdi;

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr uint32_t CoreHeaderSize = 12;
constexpr uint32_t InfoHeaderSize = 40;
constexpr int64_t MaxPixels = int64_t{1} << 26;

}  // namespace

HBITMAP device::CreateBitmapFromDib(const uint8_t* dib, size_t size) {
    if (!dib || size < CoreHeaderSize) return nullptr;
    const uint32_t headerSize = U32(dib);
    int64_t width = 0, height = 0;
    unsigned planes = 0, bitCount = 0, entrySize = 4;
    uint32_t compression = 0, coloursUsed = 0;
    if (headerSize == CoreHeaderSize) {
        width = U16(dib + 4);
        height = U16(dib + 6);
        planes = U16(dib + 8);
        bitCount = U16(dib + 10);
        entrySize = 3;
    } else if (headerSize >= InfoHeaderSize && headerSize <= size) {
        width = static_cast<int32_t>(U32(dib + 4));
        height = static_cast<int32_t>(U32(dib + 8));
        planes = U16(dib + 12);
        bitCount = U16(dib + 14);
        compression = U32(dib + 16);
        coloursUsed = U32(dib + 32);
    } else {
        return nullptr;
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || height <= 0 || width * height > MaxPixels || planes != 1 || compression != 0) return nullptr;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return nullptr;

    size_t paletteCount = 0;
    if (bitCount <= 8) {
        const uint32_t full = 1u << bitCount;
        if (coloursUsed > full) return nullptr;
        paletteCount = coloursUsed ? coloursUsed : full;
    } else if (coloursUsed <= 256) {
        paletteCount = coloursUsed;  // an optional palette a true-colour image may carry
    } else {
        return nullptr;
    }
    const size_t paletteOffset = headerSize;
    const size_t bitsOffset = paletteOffset + paletteCount * entrySize;
    const size_t rowBytes = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
    if (bitsOffset > size || (size - bitsOffset) / rowBytes < static_cast<size_t>(height)) return nullptr;

    std::vector<uint32_t> palette(paletteCount);
    for (size_t i = 0; i < paletteCount; ++i) {
        const uint8_t* entry = dib + paletteOffset + i * entrySize;
        palette[i] = (uint32_t{entry[2]} << 16) | (uint32_t{entry[1]} << 8) | entry[0];
    }
    const bool mono = bitCount == 1 && paletteCount == 2 &&
                      ((palette[0] == 0 && palette[1] == 0xFFFFFF) || (palette[0] == 0xFFFFFF && palette[1] == 0));

    auto bitmap = std::make_unique<Bitmap>();
    bitmap->width = static_cast<int>(width);
    bitmap->height = static_cast<int>(height);
    bitmap->mono = mono;
    bitmap->bitsPixel = mono ? 1 : 32;
    try {
        bitmap->pixels.assign(static_cast<size_t>(width * height), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    auto colourAt = [&](size_t index) { return index < palette.size() ? palette[index] : 0u; };
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = dib + bitsOffset + rowBytes * static_cast<size_t>(topDown ? y : height - 1 - y);
        uint32_t* out = bitmap->pixels.data() + static_cast<size_t>(y * width);
        for (int64_t x = 0; x < width; ++x) {
            switch (bitCount) {
            case 1: out[x] = colourAt((row[x >> 3] >> (7 - (x & 7))) & 1); break;
            case 4: out[x] = colourAt((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F); break;
            case 8: out[x] = colourAt(row[x]); break;
            case 24: out[x] = (uint32_t{row[x * 3 + 2]} << 16) | (uint32_t{row[x * 3 + 1]} << 8) | row[x * 3]; break;
            default: out[x] = (uint32_t{row[x * 4 + 2]} << 16) | (uint32_t{row[x * 4 + 1]} << 8) | row[x * 4]; break;
            }
        }
    }
    Guard guard(Lock());
    return static_cast<HBITMAP>(AddObject(std::move(bitmap)));
}
