// Drawing through a window's DC reaches the composited screen, at the host's scale.
#include "gdi_fixture.h"

#include "device/host.h"
#include "device/user.h"

#include <vector>

namespace {

// A visible window filling the work area, painted once so that nothing erases what the test
// draws afterwards; its client origin on the screen comes back in *origin.
HWND ShowWindowForDrawing(POINT* origin) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"GdiTestWindow";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, u"GdiTestWindow", u"", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    UpdateWindow(window);
    *origin = POINT{0, 0};
    ClientToScreen(window, origin);
    return window;
}

class WindowDcTest : public ::testing::TestWithParam<int> {};

TEST_P(WindowDcTest, HebrewOnTheTestFontLandsOnTheScreenInItsColours) {
    const int s = GetParam();
    device::DeviceOptions options;
    options.scale = s;
    device::HeadlessSession session(options);
    POINT origin{};
    session.Run([&] {
        HWND window = ShowWindowForDrawing(&origin);
        HDC dc = GetDC(window);
        ASSERT_NE(dc, nullptr);
        HFONT font = MakeFont(u"DeviceTest", 12);
        HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, Blue);
        SetBkColor(dc, Yellow);
        RECT box{20, 30, 38, 42};  // exactly the three cells
        DrawTextW(dc, u"\x05E9\x05DC\x05DD", 3, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(window, dc);
    });
    EXPECT_EQ(session.Pixel(origin.x + 21, origin.y + 33), Blue);
    const std::vector<uint32_t> screen = session.Screen();  // composed once: reading it is cheap
    const int stride = session.Width() * s;
    for (int py = (origin.y + 28) * s; py < (origin.y + 44) * s; ++py)
        for (int px = (origin.x + 18) * s; px < (origin.x + 40) * s; ++px) {
            const int x = px / s - origin.x, y = py / s - origin.y;
            const bool inCell = x >= 20 && x < 38 && y >= 30 && y < 42;
            const bool ink = inCell && (x - 20) % 6 <= 4 && y >= 31 && y <= 38;
            const uint32_t expected = ink ? 0x0000FF : inCell ? 0xFFFF00 : 0xFFFFFF;
            ASSERT_EQ(screen[static_cast<size_t>(py) * stride + px], expected) << x << ", " << y;
        }
}

TEST_P(WindowDcTest, RealHebrewTextIsMeasuredAsDrawnAtEveryScale) {
    const int s = GetParam();
    device::DeviceOptions options;
    options.scale = s;
    device::HeadlessSession session(options);
    POINT origin{};
    SIZE extent{};
    session.Run([&] {
        HWND window = ShowWindowForDrawing(&origin);
        HDC dc = GetDC(window);
        HFONT font = MakeFont(u"", -16);
        HGDIOBJ old = SelectObject(dc, font);
        GetTextExtentPoint32W(dc, u"\x05E9\x05DC\x05D5\x05DD", 4, &extent);
        SetTextColor(dc, Red);
        SetBkMode(dc, TRANSPARENT);
        ExtTextOutW(dc, 10, 10, 0, nullptr, u"\x05E9\x05DC\x05D5\x05DD", 4, nullptr);
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(window, dc);
    });
    EXPECT_GT(extent.cx, 20);
    int inkLeft = 1 << 20, inkRight = -1, solid = 0;
    const std::vector<uint32_t> screen = session.Screen();
    const int stride = session.Width() * s;
    for (int y = origin.y * s; y < (origin.y + 40) * s; ++y)
        for (int x = origin.x * s; x < (origin.x + 80) * s; ++x) {
            const uint32_t pixel = screen[static_cast<size_t>(y) * stride + x];
            const COLORREF p = RGB(pixel >> 16, (pixel >> 8) & 0xFF, pixel & 0xFF);
            if (p == White) continue;
            ASSERT_EQ(GetRValue(p), 255) << "red blended into white only";
            inkLeft = std::min(inkLeft, x);
            inkRight = std::max(inkRight, x);
            solid += p == Red;
        }
    EXPECT_GT(solid, 0);
    EXPECT_GE(inkLeft, (origin.x + 10 - 1) * s);
    EXPECT_LT(inkRight, (origin.x + 10 + extent.cx + 1) * s);
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowDcTest, ::testing::Values(1, 2, 3));

}  // namespace
