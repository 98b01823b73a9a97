// Targets for drawing tests: a memory DC on a 32-bit bitmap, and a surface at any scale.
#pragma once

#include "device/gdi.h"
#include "internal/gdi_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

inline const COLORREF White = RGB(255, 255, 255);
inline const COLORREF Black = RGB(0, 0, 0);
inline const COLORREF Red = RGB(255, 0, 0);
inline const COLORREF Blue = RGB(0, 0, 255);
inline const COLORREF Yellow = RGB(255, 255, 0);

inline LOGFONTW Describe(const char16_t* face, LONG height, LONG weight = FW_NORMAL) {
    LOGFONTW lf;
    std::memset(&lf, 0, sizeof lf);
    lf.lfHeight = height;
    lf.lfWeight = weight;
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return lf;
}

inline HFONT MakeFont(const char16_t* face, LONG height, LONG weight = FW_NORMAL) {
    const LOGFONTW lf = Describe(face, height, weight);
    return CreateFontIndirectW(&lf);
}

// A memory DC holding a white 32-bit bitmap.
class MemoryDcTest : public ::testing::Test {
protected:
    static constexpr int Width = 120;
    static constexpr int Height = 60;

    void SetUp() override {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(Width, Height, 1, 32, nullptr);
        oldBitmap = SelectObject(dc, bitmap);
        ASSERT_NE(oldBitmap, nullptr);
        RECT all{0, 0, Width, Height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }

    void TearDown() override {
        if (oldFont) SelectObject(dc, oldFont);
        if (font) DeleteObject(font);
        SelectObject(dc, oldBitmap);
        EXPECT_TRUE(DeleteObject(bitmap));
        EXPECT_TRUE(DeleteDC(dc));
    }

    void UseFont(const char16_t* face, LONG height, LONG weight = FW_NORMAL) {
        HFONT made = MakeFont(face, height, weight);
        ASSERT_NE(made, nullptr);
        HGDIOBJ previous = SelectObject(dc, made);
        if (!oldFont) oldFont = previous;
        if (font) DeleteObject(font);
        font = made;
    }

    // Every pixel of the bitmap against what it should be.
    void ExpectPixels(const std::function<COLORREF(int x, int y)>& expected) {
        int wrong = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if (GetPixel(dc, x, y) != expected(x, y) && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << GetPixel(dc, x, y)
                                  << ", expected " << expected(x, y);
        EXPECT_EQ(wrong, 0);
    }

    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
};

// A surface of the given logical size and scale with a DC drawing onto it.
struct ScaledTarget {
    ScaledTarget(int width, int height, int scale) {
        surface.Resize(width, height, scale, 0x00FFFFFF);
        dc = device::CreateSurfaceDC(&surface);
    }
    ~ScaledTarget() {
        if (oldFont) SelectObject(dc, oldFont);
        if (font) DeleteObject(font);
        DeleteDC(dc);
    }
    ScaledTarget(const ScaledTarget&) = delete;
    ScaledTarget& operator=(const ScaledTarget&) = delete;

    void UseFont(const char16_t* face, LONG height, LONG weight = FW_NORMAL) {
        HFONT made = MakeFont(face, height, weight);
        HGDIOBJ previous = SelectObject(dc, made);
        if (!oldFont) oldFont = previous;
        if (font) DeleteObject(font);
        font = made;
    }

    // A physical pixel as a COLORREF.
    COLORREF Physical(int x, int y) const {
        const uint32_t p = surface.pixels[static_cast<size_t>(y) * surface.width * surface.scale + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    int PhysicalWidth() const { return surface.width * surface.scale; }
    int PhysicalHeight() const { return surface.height * surface.scale; }

    // The bounding box, in physical pixels, of every pixel that is not white.
    RECT InkBox() const {
        RECT box{PhysicalWidth(), PhysicalHeight(), 0, 0};
        for (int y = 0; y < PhysicalHeight(); ++y)
            for (int x = 0; x < PhysicalWidth(); ++x)
                if (Physical(x, y) != White) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }

    device::Surface surface;
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
};
