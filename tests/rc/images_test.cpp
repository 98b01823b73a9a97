// Bitmaps and icons from the resources: a bitmap blitted pixel-exact, icons decoded.
#include "device/gdi.h"
#include "device/resources.h"
#include "internal/module.h"
#include "test_ids.h"

#include <gtest/gtest.h>

namespace {

// data/mono.bmp, as written by make_test_files.py: 0 black, 1 white.
const char* const kMonoRows[] = {
    "000000000", "101111101", "111101111", "111101111", "100000001",
    "111101111", "111101111", "111111111", "000000000",
};

const COLORREF kPalette16[] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0), RGB(0, 0, 128),   RGB(128, 0, 128),
    RGB(0, 128, 128),   RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
};

// Copies the bitmap with SRCCOPY onto a colour bitmap of its size, offset by (2, 3), and
// reads the result back through a second DC.
class Blit : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = CreateCompatibleDC(nullptr);
        dest_ = CreateCompatibleDC(nullptr);
        target_ = CreateBitmap(24, 16, 1, 32, nullptr);
        ASSERT_NE(target_, nullptr);
        previousTarget_ = SelectObject(dest_, target_);
        RECT all{0, 0, 24, 16};
        FillRect(dest_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    void TearDown() override {
        SelectObject(dest_, previousTarget_);
        DeleteObject(target_);
        DeleteDC(dest_);
        DeleteDC(source_);
    }
    void Copy(HBITMAP bitmap, int width, int height) {
        HGDIOBJ previous = SelectObject(source_, bitmap);
        ASSERT_NE(previous, nullptr);
        ASSERT_TRUE(BitBlt(dest_, 2, 3, width, height, source_, 0, 0, SRCCOPY));
        SelectObject(source_, previous);
    }
    HDC source_ = nullptr;
    HDC dest_ = nullptr;
    HBITMAP target_ = nullptr;
    HGDIOBJ previousTarget_ = nullptr;
};

TEST_F(Blit, MonochromeBitmapTakesTheTextAndBackgroundColours) {
    HBITMAP mono = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_MONO));
    ASSERT_NE(mono, nullptr);
    BITMAP info{};
    ASSERT_GT(GetObjectW(mono, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 9);
    EXPECT_EQ(info.bmHeight, 9);
    EXPECT_EQ(info.bmBitsPixel, 1);

    const COLORREF ink = RGB(200, 10, 20), paper = RGB(5, 90, 250);
    SetTextColor(dest_, ink);
    SetBkColor(dest_, paper);
    Copy(mono, 9, 9);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            const COLORREF want = kMonoRows[y][x] == '0' ? ink : paper;
            EXPECT_EQ(GetPixel(dest_, 2 + x, 3 + y), want) << "at " << x << ", " << y;
        }
    }
    EXPECT_EQ(GetPixel(dest_, 1, 3), RGB(255, 255, 255));  // nothing drawn outside it
    EXPECT_EQ(GetPixel(dest_, 11, 3), RGB(255, 255, 255));
    DeleteObject(mono);
}

TEST_F(Blit, SixteenColourBitmapKeepsItsPalette) {
    HBITMAP color = LoadBitmapW(nullptr, MAKEINTRESOURCEW(IDB_COLOR16));
    ASSERT_NE(color, nullptr);
    Copy(color, 12, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(GetPixel(dest_, 2 + x, 3 + y), kPalette16[(x + 3 * y) % 16]) << "at " << x << ", " << y;
    }
    DeleteObject(color);
}

TEST(LoadBitmap, MissingOrDamagedBitmapGivesNull) {
    SetLastError(0);
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(999)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(IDR_BLOB)), nullptr);  // an RCDATA id, not a bitmap

    alignas(4) static const uint8_t truncated[] = {40, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 1, 0, 1, 0};
    const device::ResourceEntry entries[] = {{2, 7, truncated, sizeof truncated}};
    const device::ResourceTable table = {entries, 1};
    device::OverrideModuleResources(&table);
    HBITMAP bitmap = LoadBitmapW(nullptr, MAKEINTRESOURCEW(7));
    device::OverrideModuleResources(nullptr);
    EXPECT_EQ(bitmap, nullptr);
}

uint32_t Argb(int a, int r, int g, int b) {
    return (static_cast<uint32_t>(a) << 24) | (r << 16) | (g << 8) | b;
}

TEST(LoadIcon, SharedHandleWithEveryImageOfTheGroup) {
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TEST));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_TEST)), icon);

    // 16 x 16, 16 colours, transparent where the AND mask is set (x + y < 4).
    const device::IconPixels* small = device::IconImage(icon, 16);
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(small->width, 16);
    ASSERT_EQ(small->height, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const COLORREF c = kPalette16[(x + y) % 16];
            const uint32_t want = Argb(x + y < 4 ? 0 : 255, GetRValue(c), GetGValue(c), GetBValue(c));
            ASSERT_EQ(small->argb[y * 16 + x], want) << "16 x 16 at " << x << ", " << y;
        }
    }

    // 32 x 32 with its own alpha channel, rows stored bottom-up.
    const device::IconPixels* large = device::IconImage(icon);
    ASSERT_NE(large, nullptr);
    ASSERT_EQ(large->width, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(large->argb[y * 32 + x], Argb(y * 8, x * 8, 0, 255 - x * 8)) << "32 x 32 at " << x << ", " << y;

    // 48 x 48 stored as PNG.
    const device::IconPixels* png = device::IconImage(icon, 256);
    ASSERT_NE(png, nullptr);
    ASSERT_EQ(png->width, 48);
    ASSERT_EQ(png->height, 48);
    EXPECT_EQ(png->argb[0], Argb(0, 0, 0, 128));
    EXPECT_EQ(png->argb[47 * 48 + 20], Argb(255, 100, 235, 128));

    EXPECT_EQ(device::IconImage(icon, 40)->width, 48);  // equally near 32 and 48: the larger
    EXPECT_EQ(device::IconImage(reinterpret_cast<HICON>(&icon)), nullptr);
}

TEST(LoadIcon, GroupWithoutUsableImagesGivesNull) {
    // A group naming image 5, which is not there, and image 6, which is not an image.
    alignas(4) static const uint8_t group[] = {0, 0, 1, 0, 2, 0,                                   //
                                               16, 16, 0, 0, 1, 0, 4, 0, 40, 0, 0, 0, 5, 0,       //
                                               16, 16, 0, 0, 1, 0, 4, 0, 40, 0, 0, 0, 6, 0};
    alignas(4) static const uint8_t notAnImage[] = {1, 2, 3, 4};
    const device::ResourceEntry entries[] = {{3, 6, notAnImage, sizeof notAnImage}, {14, 55, group, sizeof group}};
    const device::ResourceTable table = {entries, 2};
    device::OverrideModuleResources(&table);
    HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(55));
    device::OverrideModuleResources(nullptr);
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(999)), nullptr);
}

}  // namespace
