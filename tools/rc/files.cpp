/*
 * Turns the bytes of BMP and ICO files, already read into memory, into the bytes stored as
 * resources. BitmapResource checks a bitmap's header, works out where its colour table ends and
 * joins that part to the pixels. For icons the work takes two steps: IconImages splits the file
 * into images, and IconGroup then writes the directory that refers to them by the ids the caller
 * chose. The readers of files report failure by an empty result and a message in *problem.
 */
#include "files.h"

namespace rc {

namespace {

// Neither reader checks bounds, so callers compare the file size with the furthest byte first.
uint32_t Read16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened to unsigned before the shift, since a byte of 0x80 or more would
    // otherwise reach the sign bit of an int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

constexpr size_t FileHeaderSize = 14;
constexpr uint32_t BI_BITFIELDS = 3;

bool IsPng(const std::vector<uint8_t>& b, size_t at, size_t size) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size < 8) return false;
    for (int i = 0; i < 8; ++i)
        if (b[at + i] != signature[i]) return false;
    return true;
}

}  // namespace

std::vector<uint8_t> BitmapResource(const std::vector<uint8_t>& file, std::string* problem) {
    // These 26 bytes cover the file header and the smallest bitmap header, so the offset, header
    // size and old-style bit depth can be read.
    if (file.size() < FileHeaderSize + 12 || file[0] != 'B' || file[1] != 'M') {
        *problem = "not a BMP file (it does not start with \"BM\")";
        return {};
    }
    const uint32_t pixelOffset = Read32(file, 10);
    const uint32_t headerSize = Read32(file, FileHeaderSize);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124) {
        *problem = "unknown BMP header size " + std::to_string(headerSize);
        return {};
    }
    if (file.size() < FileHeaderSize + headerSize) {
        *problem = "the BMP file ends inside its header";
        return {};
    }
    uint32_t bitCount = 0;
    uint32_t colorTable = 0;
    if (headerSize == 12) {
        bitCount = Read16(file, FileHeaderSize + 10);
        // The 12-byte header has three-byte colours and no count of them, so 8 bits give 256 * 3 =
        // 768 bytes.
        colorTable = bitCount <= 8 ? (1u << bitCount) * 3 : 0;
    } else {
        bitCount = Read16(file, FileHeaderSize + 14);
        const uint32_t compression = Read32(file, FileHeaderSize + 16);
        const uint32_t used = Read32(file, FileHeaderSize + 32);
        if (bitCount <= 8) {
            if (used > (1u << bitCount)) {
                *problem = "the BMP colour table is larger than its bit depth allows";
                return {};
            }
            // A count of zero means a full table: 4 bits give 16 * 4 = 64 bytes.
            colorTable = (used ? used : (1u << bitCount)) * 4;
        } else {
            if (used > 256) {
                *problem = "the BMP colour table is implausibly large";
                return {};
            }
            colorTable = used * 4;
        }
        // With a 40-byte header the three colour masks follow as separate DWORDs; the longer
        // headers contain them.
        if (headerSize == 40 && compression == BI_BITFIELDS) colorTable += 12;
    }
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) {
        *problem = "unsupported BMP bit depth " + std::to_string(bitCount);
        return {};
    }
    // A 40-byte header and a 64-byte table end at 14 + 40 + 64 = 118. Pixels may start there or
    // later, never earlier, because they would overlap the table.
    const size_t tableEnd = FileHeaderSize + headerSize + colorTable;
    if (tableEnd > file.size() || pixelOffset < tableEnd || pixelOffset > file.size()) {
        *problem = "the BMP pixel offset does not fit the file";
        return {};
    }
    std::vector<uint8_t> out(file.begin() + FileHeaderSize, file.begin() + tableEnd);
    out.insert(out.end(), file.begin() + pixelOffset, file.end());
    return out;
}

std::vector<IconImage> IconImages(const std::vector<uint8_t>& file, std::string* problem) {
    if (file.size() < 6 || Read16(file, 0) != 0 || Read16(file, 2) != 1) {
        *problem = "not an icon file (its header is not that of an ICO)";
        return {};
    }
    const uint32_t count = Read16(file, 4);
    if (count == 0) {
        *problem = "the icon file holds no image";
        return {};
    }
    if (file.size() < 6 + 16 * static_cast<size_t>(count)) {
        *problem = "the icon file ends inside its directory";
        return {};
    }
    std::vector<IconImage> images;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = 6 + 16 * static_cast<size_t>(i);
        IconImage image;
        image.width = file[entry];
        image.height = file[entry + 1];
        image.colorCount = file[entry + 2];
        image.planes = static_cast<uint16_t>(Read16(file, entry + 4));
        image.bitCount = static_cast<uint16_t>(Read16(file, entry + 6));
        const uint32_t size = Read32(file, entry + 8);
        const uint32_t offset = Read32(file, entry + 12);
        // Subtracting from the file size, once the offset is known to fit, avoids the 32-bit wrap
        // that offset + size could suffer.
        if (offset > file.size() || size > file.size() - offset) {
            *problem = "icon image " + std::to_string(i + 1) + " lies outside the file";
            return {};
        }
        if (IsPng(file, offset, size)) {
            if (!image.planes) image.planes = 1;
            if (!image.bitCount) image.bitCount = 32;
        } else {
            // At least 40 bytes must be present, because the planes and bit count may be read from
            // offsets 12 and 14 of this header.
            if (size < 40 || Read32(file, offset) < 40) {
                *problem = "icon image " + std::to_string(i + 1) + " is neither a bitmap nor a PNG";
                return {};
            }
            // Some writers leave these to the image's own header.
            if (!image.planes) image.planes = static_cast<uint16_t>(Read16(file, offset + 12));
            if (!image.bitCount) image.bitCount = static_cast<uint16_t>(Read16(file, offset + 14));
        }
        image.data.assign(file.begin() + offset, file.begin() + offset + size);
        images.push_back(std::move(image));
    }
    return images;
}

// Each entry takes 14 bytes, not the file's 16, because a two-byte id replaces the four-byte
// offset; two images give 6 + 2 * 14 = 34 bytes. There must be an id for every image, in the same
// order.
std::vector<uint8_t> IconGroup(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids) {
    std::vector<uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        const IconImage& image = images[i];
        out.push_back(image.width);
        out.push_back(image.height);
        out.push_back(image.colorCount);
        out.push_back(0);
        Put16(out, image.planes);
        Put16(out, image.bitCount);
        Put32(out, static_cast<uint32_t>(image.data.size()));
        Put16(out, ids[i]);
    }
    return out;
}

}  // namespace rc
