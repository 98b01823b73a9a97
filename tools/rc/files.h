// The binary files a script names: BMP for BITMAP, ICO for ICON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rc {

// RT_BITMAP: the file less its 14-byte BITMAPFILEHEADER, with any gap between the colour
// table and the pixels (which bfOffBits allows) closed up, because loaders find the pixels
// right after the colour table. Empty with *problem set when the file is not a usable BMP.
std::vector<uint8_t> BitmapResource(const std::vector<uint8_t>& file, std::string* problem);

struct IconImage {
    uint8_t width = 0;   // 0 means 256, as in the file
    uint8_t height = 0;
    uint8_t colorCount = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    std::vector<uint8_t> data;  // the RT_ICON resource: a DIB with its mask, or a PNG
};

// The images of an ICO file. Empty with *problem set when it is not a usable icon file.
std::vector<IconImage> IconImages(const std::vector<uint8_t>& file, std::string* problem);

// RT_GROUP_ICON for those images, stored under the given RT_ICON ids.
std::vector<uint8_t> IconGroup(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids);

}  // namespace rc
