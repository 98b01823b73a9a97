// Bitmaps and icons from the module's resources.
//
// A bitmap becomes a GDI bitmap through the drawing layer, which owns the pixel formats.
// An icon is decoded here once into plain ARGB images, one per size in its group, because
// its only users (the window class, the desktop window's icon) want pixels, not a DC.
#include "device/resources.h"
#include "internal/gdi_internal.h"
#include "internal/module.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace device {

namespace {

constexpr uint16_t BitmapType = 2;
constexpr uint16_t IconImageType = 3;
constexpr uint16_t IconGroupType = 14;
constexpr int MaxIconSide = 1024;

struct IconObject {
    std::vector<IconPixels> images;
};

std::mutex g_iconsLock;
std::map<uint16_t, std::unique_ptr<IconObject>> g_icons;

uint32_t Read16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Read32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

bool NumericName(LPCWSTR name, uint16_t* id) {
    if (!name) return false;
    if (IS_INTRESOURCE(name)) {
        *id = LOWORD(reinterpret_cast<ULONG_PTR>(name));
        return *id != 0;
    }
    if (name[0] != u'#' || !name[1]) return false;
    uint32_t value = 0;
    for (const WCHAR* c = name + 1; *c; ++c) {
        if (*c < u'0' || *c > u'9' || (value = value * 10 + (*c - u'0')) > 0xFFFF) return false;
    }
    *id = static_cast<uint16_t>(value);
    return value != 0;
}

bool DecodePng(const uint8_t* data, size_t size, IconPixels* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return false;
    if (image.width == 0 || image.height == 0 || image.width > MaxIconSide || image.height > MaxIconSide) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;  // little-endian words of 0xAARRGGBB
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->argb.assign(static_cast<size_t>(image.width) * image.height, 0);
    if (!png_image_finish_read(&image, nullptr, out->argb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

// An icon image as stored in an ICO: a BITMAPINFOHEADER whose height counts the colour rows
// and the mask rows, the colour table, the colour rows, then the 1-bit AND mask, bottom-up.
bool DecodeIconDib(const uint8_t* data, size_t size, IconPixels* out) {
    if (size < 40) return false;
    const uint32_t headerSize = Read32(data);
    const int32_t width = static_cast<int32_t>(Read32(data + 4));
    const int32_t doubledHeight = static_cast<int32_t>(Read32(data + 8));
    const uint32_t bitCount = Read16(data + 14);
    const uint32_t compression = Read32(data + 16);
    const uint32_t used = Read32(data + 32);
    if (headerSize < 40 || headerSize > size || compression != 0) return false;
    if (width <= 0 || width > MaxIconSide || doubledHeight <= 0 || doubledHeight > 2 * MaxIconSide || doubledHeight % 2)
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return false;
    const int height = doubledHeight / 2;
    const size_t colors = bitCount <= 8 ? (used ? used : (1u << bitCount)) : 0;
    if (bitCount <= 8 && colors > (1u << bitCount)) return false;
    const size_t paletteStart = headerSize;
    const size_t xorStart = paletteStart + colors * 4;
    const size_t xorStride = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
    const size_t andStart = xorStart + xorStride * height;
    const size_t andStride = (static_cast<size_t>(width) + 31) / 32 * 4;
    const bool hasMask = andStart + andStride * height <= size;
    if (andStart > size || (!hasMask && bitCount != 32)) return false;

    out->width = width;
    out->height = height;
    out->argb.assign(static_cast<size_t>(width) * height, 0);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = data + xorStart + xorStride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            if (bitCount <= 8) {
                const size_t bit = static_cast<size_t>(x) * bitCount;
                const uint32_t index = (row[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
                if (index >= colors) return false;
                const uint8_t* entry = data + paletteStart + index * 4;
                pixel = 0xFF000000u | (entry[2] << 16) | (entry[1] << 8) | entry[0];
            } else if (bitCount == 24) {
                const uint8_t* p = row + x * 3;
                pixel = 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
            } else {
                const uint8_t* p = row + x * 4;
                pixel = (static_cast<uint32_t>(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
                anyAlpha = anyAlpha || p[3] != 0;
            }
            out->argb[static_cast<size_t>(y) * width + x] = pixel;
        }
    }
    // A 32-bit image with an alpha channel carries its own transparency; the others (and
    // 32-bit images whose alpha is all zero) take it from the mask, where 1 is transparent.
    const bool useMask = bitCount != 32 || !anyAlpha;
    if (useMask) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = hasMask ? data + andStart + andStride * (height - 1 - y) : nullptr;
            for (int x = 0; x < width; ++x) {
                uint32_t& pixel = out->argb[static_cast<size_t>(y) * width + x];
                const bool transparent = row && ((row[x / 8] >> (7 - x % 8)) & 1);
                pixel = transparent ? (pixel & 0x00FFFFFFu) : (pixel | 0xFF000000u);
            }
        }
    }
    return true;
}

bool DecodeIconImage(const ResourceEntry& entry, IconPixels* out) {
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (entry.size >= 8 && std::equal(pngSignature, pngSignature + 8, entry.data)) return DecodePng(entry.data, entry.size, out);
    return DecodeIconDib(entry.data, entry.size, out);
}

// The images of an RT_GROUP_ICON, each looked up by its RT_ICON id; those that cannot be
// decoded are left out.
std::unique_ptr<IconObject> LoadIconGroup(const ResourceEntry& group) {
    if (group.size < 6 || Read16(group.data) != 0 || Read16(group.data + 2) != 1) return nullptr;
    const uint32_t count = Read16(group.data + 4);
    if (group.size < 6 + 14 * static_cast<size_t>(count)) return nullptr;
    auto icon = std::make_unique<IconObject>();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = group.data + 6 + 14 * i;
        const ResourceEntry* image = FindModuleResource(IconImageType, static_cast<uint16_t>(Read16(entry + 12)));
        IconPixels pixels;
        if (image && DecodeIconImage(*image, &pixels)) icon->images.push_back(std::move(pixels));
    }
    if (icon->images.empty()) return nullptr;
    return icon;
}

}  // namespace

const IconPixels* IconImage(HICON icon, int preferredSize) {
    std::lock_guard<std::mutex> lock(g_iconsLock);
    for (const auto& [id, object] : g_icons) {
        if (reinterpret_cast<HICON>(object.get()) != icon) continue;
        const IconPixels* best = nullptr;
        for (const IconPixels& image : object->images) {
            if (!best) {
                best = &image;
                continue;
            }
            const int distance = std::abs(image.width - preferredSize);
            const int bestDistance = std::abs(best->width - preferredSize);
            if (distance < bestDistance || (distance == bestDistance && image.width > best->width)) best = &image;
        }
        return best;
    }
    return nullptr;
}

}  // namespace device

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    uint16_t id = 0;
    if (!device::IsModuleHandle(instance) || !device::NumericName(name, &id)) {
        SetLastError(device::IsModuleHandle(instance) ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const device::ResourceEntry* entry = device::FindModuleResource(device::BitmapType, id);
    if (!entry) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    HBITMAP bitmap = device::CreateBitmapFromDib(entry->data, entry->size);
    if (!bitmap) SetLastError(ERROR_INVALID_DATA);
    return bitmap;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    uint16_t id = 0;
    if (!device::IsModuleHandle(instance) || !device::NumericName(name, &id)) {
        SetLastError(device::IsModuleHandle(instance) ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(device::g_iconsLock);
    auto cached = device::g_icons.find(id);
    if (cached != device::g_icons.end()) return reinterpret_cast<HICON>(cached->second.get());
    const device::ResourceEntry* group = device::FindModuleResource(device::IconGroupType, id);
    if (!group) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    std::unique_ptr<device::IconObject> icon = device::LoadIconGroup(*group);
    if (!icon) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    HICON handle = reinterpret_cast<HICON>(icon.get());
    device::g_icons[id] = std::move(icon);
    return handle;
}
