// Objects, filling, outlines, lines, pixels, block transfers and bitmaps from resources.
#include "gdi_fixture.h"

#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Objects

TEST_F(MemoryDcTest, SelectObjectHandsBackWhatItReplaced) {
    HPEN pen = CreatePen(PS_SOLID, 1, Red);
    HGDIOBJ previous = SelectObject(dc, pen);
    EXPECT_EQ(previous, GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    EXPECT_FALSE(DeleteObject(pen)) << "a selected object must not be deleted";
    EXPECT_EQ(SelectObject(dc, previous), pen);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(pen)) << "a deleted handle is stale";
    EXPECT_EQ(SelectObject(dc, pen), nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
}

TEST_F(MemoryDcTest, StockObjectsSurviveDeletion) {
    HGDIOBJ white = GetStockObject(WHITE_BRUSH);
    EXPECT_TRUE(DeleteObject(white));
    EXPECT_EQ(GetObjectType(white), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), white);
    EXPECT_EQ(GetStockObject(99), nullptr);
}

TEST(GdiObjects, DescriptionsComeBackThroughGetObject) {
    HPEN pen = CreatePen(PS_SOLID, 3, Blue);
    LOGPEN lp{};
    EXPECT_EQ(GetObjectW(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_SOLID));
    EXPECT_EQ(lp.lopnWidth.x, 3);
    EXPECT_EQ(lp.lopnColor, Blue);
    DeleteObject(pen);

    LOGFONTW asked = Describe(u"DeviceTest", -17, FW_BOLD);
    asked.lfUnderline = 1;
    HFONT font = CreateFontIndirectW(&asked);
    LOGFONTW back{};
    EXPECT_EQ(GetObjectW(font, sizeof back, nullptr), static_cast<int>(sizeof back));
    EXPECT_EQ(GetObjectW(font, sizeof back, &back), static_cast<int>(sizeof back));
    EXPECT_EQ(back.lfHeight, -17);
    EXPECT_EQ(back.lfWeight, FW_BOLD);
    EXPECT_EQ(back.lfUnderline, 1);
    EXPECT_EQ(std::u16string(back.lfFaceName), u"DeviceTest");
    DeleteObject(font);

    HBITMAP mono = CreateBitmap(17, 5, 1, 1, nullptr);
    BITMAP bm{};
    EXPECT_EQ(GetObjectW(mono, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 17);
    EXPECT_EQ(bm.bmHeight, 5);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(bm.bmWidthBytes, 4);  // rows padded to 16 bits
    DeleteObject(mono);

    EXPECT_EQ(GetObjectW(reinterpret_cast<HGDIOBJ>(0x42), sizeof bm, &bm), 0);
}

TEST(GdiObjects, ABitmapLivesInOneMemoryDcAtATime) {
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(first, bitmap);
    EXPECT_NE(old, nullptr);
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(bitmap));
    SelectObject(first, old);
    EXPECT_NE(SelectObject(second, bitmap), nullptr);
    EXPECT_TRUE(DeleteDC(second));  // gives the bitmap back
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_FALSE(DeleteDC(first));
}

TEST(GdiObjects, CompatibleBitmapFollowsTheMemoryDcsBitmap) {
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP fromDefault = CreateCompatibleBitmap(memory, 8, 8);  // the DC still holds its 1 x 1 monochrome bitmap
    BITMAP bm{};
    GetObjectW(fromDefault, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    HBITMAP colour = CreateCompatibleBitmap(nullptr, 8, 8);
    GetObjectW(colour, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 1);
    EXPECT_EQ(GetDeviceCaps(memory, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(memory, LOGPIXELSX), 96);
    DeleteObject(fromDefault);
    DeleteObject(colour);
    DeleteDC(memory);
}

// ---------------------------------------------------------------------------------------------
// Filling and outlines

TEST_F(MemoryDcTest, FillRectExcludesTheRightAndBottomEdges) {
    HBRUSH red = CreateSolidBrush(Red);
    RECT r{10, 5, 20, 9};
    EXPECT_NE(FillRect(dc, &r, red), 0);
    DeleteObject(red);
    ExpectPixels([](int x, int y) { return x >= 10 && x < 20 && y >= 5 && y < 9 ? Red : White; });
}

TEST_F(MemoryDcTest, TheNullBrushFillsNothing) {
    RECT r{0, 0, Width, Height};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    EXPECT_EQ(GetPixel(dc, 5, 5), Black);
}

TEST_F(MemoryDcTest, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
    HPEN pen = CreatePen(PS_SOLID, 1, Red);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    EXPECT_TRUE(Rectangle(dc, 10, 10, 20, 16));
    ExpectPixels([](int x, int y) {
        if (x < 10 || x >= 20 || y < 10 || y >= 16) return White;
        return x == 10 || x == 19 || y == 10 || y == 15 ? Red : Black;
    });
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

TEST_F(MemoryDcTest, RectangleWithTheNullBrushLeavesTheInside) {
    RECT all{0, 0, Width, Height};
    HBRUSH yellow = CreateSolidBrush(Yellow);
    FillRect(dc, &all, yellow);
    DeleteObject(yellow);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 2, 2, 8, 8);
    SelectObject(dc, oldBrush);
    EXPECT_EQ(GetPixel(dc, 2, 2), Black);
    EXPECT_EQ(GetPixel(dc, 7, 7), Black);
    EXPECT_EQ(GetPixel(dc, 5, 5), Yellow);
    EXPECT_EQ(GetPixel(dc, 8, 8), Yellow);
}

TEST_F(MemoryDcTest, RectangleWithTheNullPenFillsOnePixelLessEachWay) {
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 2, 2, 8, 8);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    ExpectPixels([](int x, int y) { return x >= 2 && x < 7 && y >= 2 && y < 7 ? Black : White; });
}

TEST_F(MemoryDcTest, AOnePixelHighRectangleIsALine) {
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 20, 30, 100, 31);
    SelectObject(dc, oldBrush);
    ExpectPixels([](int x, int y) { return y == 30 && x >= 20 && x < 100 ? Black : White; });
}

TEST_F(MemoryDcTest, LineToLeavesOutTheEndPoint) {
    MoveToEx(dc, 5, 5, nullptr);
    LineTo(dc, 10, 5);
    LineTo(dc, 10, 8);
    POINT at{};
    MoveToEx(dc, 0, 0, &at);
    EXPECT_EQ(at.x, 10);
    EXPECT_EQ(at.y, 8);
    ExpectPixels([](int x, int y) { return (y == 5 && x >= 5 && x <= 10) || (x == 10 && y >= 5 && y < 8) ? Black : White; });
}

TEST_F(MemoryDcTest, DiagonalLinesStepOnePixelAtATime) {
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 4, 4);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(GetPixel(dc, i, i), i < 4 ? Black : White) << i;
}

TEST_F(MemoryDcTest, PixelsOutsideTheBitmapAreInvalid) {
    EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, Width, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(dc, 3, 4, Blue), Blue);
    EXPECT_EQ(GetPixel(dc, 3, 4), Blue);
    EXPECT_EQ(SetPixel(dc, 3, Height, Blue), static_cast<COLORREF>(-1));
}

TEST(GdiObjects, DrawingOnAStaleDcFailsQuietly) {
    HDC stale = CreateCompatibleDC(nullptr);
    DeleteDC(stale);
    RECT r{0, 0, 4, 4};
    EXPECT_EQ(FillRect(stale, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    EXPECT_FALSE(Rectangle(stale, 0, 0, 4, 4));
    EXPECT_EQ(GetPixel(stale, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetTextColor(stale, Red), CLR_INVALID);
    EXPECT_FALSE(ExtTextOutW(stale, 0, 0, 0, nullptr, u"a", 1, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Block transfers

// A 1-bit image, rows padded to 16 bits: the pattern 1010 / 0110.
HBITMAP MonoPattern() {
    const uint8_t bits[] = {0xA0, 0x00, 0x60, 0x00};
    return CreateBitmap(4, 2, 1, 1, bits);
}

TEST_F(MemoryDcTest, MonochromeSourceTakesTheDestinationsColours) {
    HDC source = CreateCompatibleDC(dc);
    HBITMAP mono = MonoPattern();
    HGDIOBJ old = SelectObject(source, mono);
    SetTextColor(dc, Red);   // for 0 bits
    SetBkColor(dc, Yellow);  // for 1 bits
    EXPECT_TRUE(BitBlt(dc, 10, 20, 4, 2, source, 0, 0, SRCCOPY));
    ExpectPixels([](int x, int y) {
        if (x < 10 || x >= 14 || y < 20 || y >= 22) return White;
        static const int pattern[2][4] = {{1, 0, 1, 0}, {0, 1, 1, 0}};
        return pattern[y - 20][x - 10] ? Yellow : Red;
    });
    SelectObject(source, old);
    DeleteObject(mono);
    DeleteDC(source);
}

TEST_F(MemoryDcTest, ColourToMonochromeMarksTheSourceBackground) {
    SetPixel(dc, 0, 0, Red);
    SetPixel(dc, 1, 0, Yellow);
    SetBkColor(dc, Yellow);
    HDC target = CreateCompatibleDC(dc);
    HBITMAP mono = CreateBitmap(3, 1, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(target, mono);
    BitBlt(target, 0, 0, 3, 1, dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(target, 0, 0), Black);
    EXPECT_EQ(GetPixel(target, 1, 0), White);  // the source's background colour
    EXPECT_EQ(GetPixel(target, 2, 0), Black);  // white, but not the background colour
    SelectObject(target, old);
    DeleteObject(mono);
    DeleteDC(target);
}

TEST_F(MemoryDcTest, OverlappingCopyWithinOneBitmapReadsTheOriginal) {
    for (int x = 0; x < 8; ++x) SetPixel(dc, x, 0, RGB(x * 10, 0, 0));
    BitBlt(dc, 2, 0, 6, 1, dc, 0, 0, SRCCOPY);
    for (int x = 2; x < 8; ++x) EXPECT_EQ(GetPixel(dc, x, 0), RGB((x - 2) * 10, 0, 0)) << x;
}

TEST_F(MemoryDcTest, RasterOperationsCombineTheDocumentedWay) {
    RECT r{0, 0, 4, 1};
    HBRUSH red = CreateSolidBrush(Red);
    FillRect(dc, &r, red);
    DeleteObject(red);
    EXPECT_TRUE(PatBlt(dc, 0, 0, 2, 1, DSTINVERT));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 255));
    EXPECT_EQ(GetPixel(dc, 2, 0), Red);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    PatBlt(dc, 2, 0, 1, 1, PATCOPY);
    SelectObject(dc, oldBrush);
    EXPECT_EQ(GetPixel(dc, 2, 0), Black);
    EXPECT_FALSE(PatBlt(dc, 0, 0, 1, 1, SRCCOPY)) << "a source operation without a source";
}

TEST_F(MemoryDcTest, StretchBltScalesAndMirrors) {
    HDC source = CreateCompatibleDC(dc);
    HBITMAP mono = MonoPattern();
    HGDIOBJ old = SelectObject(source, mono);
    StretchBlt(dc, 0, 0, 8, 4, source, 0, 0, 4, 2, SRCCOPY);  // doubled
    StretchBlt(dc, 20, 0, 4, 2, source, 3, 0, -4, 2, SRCCOPY);  // mirrored left to right
    SelectObject(source, old);
    DeleteObject(mono);
    DeleteDC(source);
    static const int pattern[2][4] = {{1, 0, 1, 0}, {0, 1, 1, 0}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(GetPixel(dc, x, y), pattern[y / 2][x / 2] ? White : Black) << x << "," << y;
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(dc, 20 + x, 0), pattern[0][3 - x] ? White : Black) << x;
}

// ---------------------------------------------------------------------------------------------
// Scale

class PaintAtScale : public ::testing::TestWithParam<int> {};

TEST_P(PaintAtScale, FillsCoverWholeLogicalPixels) {
    const int s = GetParam();
    ScaledTarget target(20, 10, s);
    HBRUSH blue = CreateSolidBrush(Blue);
    RECT r{3, 2, 7, 5};
    FillRect(target.dc, &r, blue);
    DeleteObject(blue);
    for (int y = 0; y < target.PhysicalHeight(); ++y)
        for (int x = 0; x < target.PhysicalWidth(); ++x) {
            const bool inside = x >= 3 * s && x < 7 * s && y >= 2 * s && y < 5 * s;
            ASSERT_EQ(target.Physical(x, y), inside ? Blue : White) << x << "," << y;
        }
    EXPECT_EQ(GetPixel(target.dc, 6, 4), Blue);
    EXPECT_EQ(GetPixel(target.dc, 7, 4), White);
}

TEST_P(PaintAtScale, BitmapsAreEnlargedPixelForPixel) {
    const int s = GetParam();
    ScaledTarget target(20, 10, s);
    HDC source = CreateCompatibleDC(target.dc);
    HBITMAP mono = MonoPattern();
    HGDIOBJ old = SelectObject(source, mono);
    SetTextColor(target.dc, Red);
    SetBkColor(target.dc, Yellow);
    BitBlt(target.dc, 5, 3, 4, 2, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteObject(mono);
    DeleteDC(source);
    static const int pattern[2][4] = {{1, 0, 1, 0}, {0, 1, 1, 0}};
    for (int y = 0; y < target.PhysicalHeight(); ++y)
        for (int x = 0; x < target.PhysicalWidth(); ++x) {
            const int lx = x / s, ly = y / s;
            COLORREF expected = White;
            if (lx >= 5 && lx < 9 && ly >= 3 && ly < 5) expected = pattern[ly - 3][lx - 5] ? Yellow : Red;
            ASSERT_EQ(target.Physical(x, y), expected) << x << "," << y;
        }
}

TEST_P(PaintAtScale, CopyingFromTheSurfaceReadsLogicalPixels) {
    const int s = GetParam();
    ScaledTarget target(20, 10, s);
    SetPixel(target.dc, 1, 1, Red);
    SetPixel(target.dc, 2, 1, Blue);
    HDC memory = CreateCompatibleDC(target.dc);
    HBITMAP colour = CreateCompatibleBitmap(target.dc, 4, 4);
    HGDIOBJ old = SelectObject(memory, colour);
    BitBlt(memory, 0, 0, 4, 4, target.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(memory, 1, 1), Red);
    EXPECT_EQ(GetPixel(memory, 2, 1), Blue);
    EXPECT_EQ(GetPixel(memory, 0, 0), White);
    SelectObject(memory, old);
    DeleteObject(colour);
    DeleteDC(memory);
}

INSTANTIATE_TEST_SUITE_P(Scales, PaintAtScale, ::testing::Values(1, 2, 3));

TEST(SurfaceContract, ResizeSizesAndFillsEveryPixel) {
    device::Surface surface;
    surface.Resize(4, 3, 2, 0x00FFFFFF);
    ASSERT_EQ(surface.pixels.size(), 8u * 6u);
    surface.pixels[1 * 8 + 1] = 0x00123456;
    surface.Resize(4, 3, 2, 0x00000000);  // the same size is filled too: the compositor relies on it
    EXPECT_EQ(surface.pixels[1 * 8 + 1], 0x00000000u);
    surface.Resize(6, 2, 3, 0x00ABCDEF);
    EXPECT_EQ(surface.width, 6);
    EXPECT_EQ(surface.height, 2);
    EXPECT_EQ(surface.scale, 3);
    ASSERT_EQ(surface.pixels.size(), 18u * 6u);
    EXPECT_EQ(surface.Row(5)[17], 0x00ABCDEFu);
}

TEST(SurfaceContract, BlitSurfaceCopiesAndResamples) {
    device::Surface from, to;
    from.Resize(4, 4, 1, 0x00FF0000);
    from.pixels[1 * 4 + 2] = 0x000000FF;
    to.Resize(8, 8, 2, 0x00FFFFFF);
    device::BlitSurface(to, POINT{5, 6}, from, RECT{1, 0, 4, 3});
    auto at = [&](int x, int y) { return to.pixels[static_cast<size_t>(y) * 16 + x]; };
    EXPECT_EQ(at(2 * 5, 2 * 6), 0x00FF0000u);
    EXPECT_EQ(at(2 * 6 + 1, 2 * 7 + 1), 0x000000FFu);  // source (2, 1)
    EXPECT_EQ(at(2 * 4, 2 * 6), 0x00FFFFFFu);
    EXPECT_EQ(at(15, 15), 0x00FF0000u);  // source (3, 1)
    EXPECT_EQ(at(15, 11), 0x00FFFFFFu);  // above the copy
}

// ---------------------------------------------------------------------------------------------
// Rectangles

struct RectCase {
    const char* fault;
    RECT a;
    RECT b;
    BOOL intersects;
    RECT intersection;
    RECT together;
};

TEST(Rectangles, IntersectAndUnionTable) {
    const RectCase cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 5, 15, 15}, TRUE, {5, 5, 10, 10}, {0, 0, 15, 15}},
        {"touching edges do not intersect", {0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, {0, 0, 0, 0}, {0, 0, 20, 10}},
        {"inside", {0, 0, 10, 10}, {2, 3, 4, 5}, TRUE, {2, 3, 4, 5}, {0, 0, 10, 10}},
        {"an empty one adds nothing to a union", {0, 0, 10, 10}, {50, 50, 50, 60}, FALSE, {0, 0, 0, 0}, {0, 0, 10, 10}},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.fault);
        RECT out{-1, -1, -1, -1};
        EXPECT_EQ(IntersectRect(&out, &c.a, &c.b), c.intersects);
        EXPECT_TRUE(EqualRect(&out, &c.intersection));
        UnionRect(&out, &c.a, &c.b);
        EXPECT_TRUE(EqualRect(&out, &c.together));
    }
    RECT r;
    SetRect(&r, 1, 2, 3, 4);
    InflateRect(&r, 1, 2);
    OffsetRect(&r, 10, 20);
    const RECT moved{10, 20, 14, 26};
    EXPECT_TRUE(EqualRect(&r, &moved));
    EXPECT_TRUE(PtInRect(&r, POINT{10, 20}));
    EXPECT_FALSE(PtInRect(&r, POINT{14, 20})) << "right edge outside";
    EXPECT_FALSE(PtInRect(&r, POINT{10, 26})) << "bottom edge outside";
    SetRectEmpty(&r);
    EXPECT_TRUE(IsRectEmpty(&r));
    const RECT inverted{5, 5, 4, 9};
    EXPECT_TRUE(IsRectEmpty(&inverted));
}

// ---------------------------------------------------------------------------------------------
// Bitmaps from resources

// A BITMAPINFOHEADER image: width, height (negative: top-down), bit count, palette, rows.
std::vector<uint8_t> Dib(int width, int height, int bits, const std::vector<uint32_t>& palette,
                         const std::vector<std::vector<uint8_t>>& rows) {
    std::vector<uint8_t> out(40, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(width));
    put32(8, static_cast<uint32_t>(height));
    out[12] = 1;
    out[14] = static_cast<uint8_t>(bits);
    put32(32, static_cast<uint32_t>(palette.size()));
    for (uint32_t rgb : palette) {
        out.push_back(rgb & 0xFF);
        out.push_back((rgb >> 8) & 0xFF);
        out.push_back((rgb >> 16) & 0xFF);
        out.push_back(0);
    }
    for (const auto& row : rows) {
        std::vector<uint8_t> padded = row;
        padded.resize((row.size() + 3) / 4 * 4, 0);
        out.insert(out.end(), padded.begin(), padded.end());
    }
    return out;
}

TEST_F(MemoryDcTest, MonochromeResourceBitmapIsBlittedPixelExact) {
    // Bottom-up: the first stored row is the bottom one.
    const auto dib = Dib(3, 2, 1, {0x000000, 0xFFFFFF}, {{0x40}, {0xA0}});
    HBITMAP bitmap = device::CreateBitmapFromDib(dib.data(), dib.size());
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    GetObjectW(bitmap, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    SetTextColor(dc, Blue);
    SetBkColor(dc, Yellow);
    BitBlt(dc, 0, 0, 3, 2, source, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(dc, 0, 0), Yellow);
    EXPECT_EQ(GetPixel(dc, 1, 0), Blue);
    EXPECT_EQ(GetPixel(dc, 2, 0), Yellow);
    EXPECT_EQ(GetPixel(dc, 0, 1), Blue);
    EXPECT_EQ(GetPixel(dc, 1, 1), Yellow);
    EXPECT_EQ(GetPixel(dc, 2, 1), Blue);
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(bitmap);
}

TEST_F(MemoryDcTest, SixteenColourResourceBitmapKeepsItsPalette) {
    const std::vector<uint32_t> palette{0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                                        0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF,
                                        0x00FFFF, 0xFFFFFF};
    const auto dib = Dib(3, -2, 4, palette, {{0x9A, 0xB0}, {0xCF, 0x10}});  // top-down
    HBITMAP bitmap = device::CreateBitmapFromDib(dib.data(), dib.size());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(device::DrawBitmap(dc, bitmap, RECT{0, 0, 3, 2}));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(255, 255, 0));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(128, 0, 0));
    DeleteObject(bitmap);
}

TEST(ResourceBitmaps, DamagedDataIsRefused) {
    const auto good = Dib(3, 2, 1, {0x000000, 0xFFFFFF}, {{0x40}, {0xA0}});
    HBITMAP intact = device::CreateBitmapFromDib(good.data(), good.size());
    ASSERT_NE(intact, nullptr);
    DeleteObject(intact);
    struct Damage {
        const char* fault;
        size_t offset;
        uint8_t value;
    };
    const Damage damages[] = {{"header size", 0, 7}, {"bit count", 14, 3}, {"compression", 16, 1},
                              {"planes", 12, 2}, {"palette larger than the bits allow", 32, 9},
                              {"zero width", 4, 0}};
    for (const Damage& d : damages) {
        auto bad = good;
        bad[d.offset] = d.value;
        EXPECT_EQ(device::CreateBitmapFromDib(bad.data(), bad.size()), nullptr) << d.fault;
    }
    auto hugeHeight = good;
    hugeHeight[11] = 0x7F;
    EXPECT_EQ(device::CreateBitmapFromDib(hugeHeight.data(), hugeHeight.size()), nullptr) << "rows missing";
    EXPECT_EQ(device::CreateBitmapFromDib(good.data(), good.size() - 1), nullptr) << "truncated";
    EXPECT_EQ(device::CreateBitmapFromDib(nullptr, 100), nullptr);
}

}  // namespace
