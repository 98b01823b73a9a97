#include "app_fixture.h"
#include "book/lesson_resource.h"
#include "view/reading_view.h"

#include <cstring>

namespace {

struct Line {
    uint16_t textOffset, length, x, hangWidth, width, height;
    uint8_t flags;
    bool operator==(const Line& o) const {
        return textOffset == o.textOffset && length == o.length && x == o.x && hangWidth == o.hangWidth &&
               width == o.width && height == o.height && flags == o.flags;
    }
};

// Lays a lesson out on a real Hebrew font in a window of a session at the given scale.
std::vector<Line> LayOut(int scale, int lesson, const char16_t* face) {
    device::DeviceOptions options;
    options.scale = scale;
    device::HeadlessSession session(options);
    std::vector<Line> lines;
    session.Run([&] {
        std::memset(&g_app, 0, sizeof g_app);
        g_app.flags = FlagsDefault;
        std::memcpy(g_app.fontSettings.faceName, face, (std::char_traits<char16_t>::length(face) + 1) * 2);
        g_app.fontSettings.size = 13;
        g_app.fontSettings.displayBase = 1488;
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"ScaleTest";
        RegisterClassW(&wc);
        HWND window = CreateWindowExW(0, u"ScaleTest", u"", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                      CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
        HDC dc = GetDC(window);
        RECT rect{7, 7, 7 + 226, 7 + 268};
        ReadingView* view = CreateReadingView(dc, &rect, &g_app.fontSettings, 100);
        ASSERT_EQ(LayoutText(view, LoadLessonText(lesson, nullptr), false), 0);
        for (int i = 0; i < view->lineCount; ++i) {
            const LineRecord& r = view->lines[i];
            lines.push_back({r.textOffset, r.length, r.x, r.hangWidth, r.width, r.height, r.flags});
        }
        DestroyReadingView(view);
        ReleaseDC(window, dc);
        DestroyWindow(window);
    });
    return lines;
}

TEST(ViewScale, ARealFontLaysOutTheSameAtScaleOneAndTwo) {
    for (const char16_t* face : {u"DejaVu Sans", u"Miriam CLM"}) {
        const std::vector<Line> one = LayOut(1, 3, face);
        const std::vector<Line> two = LayOut(2, 3, face);
        ASSERT_GT(one.size(), 50u);
        EXPECT_TRUE(one == two) << "line tables differ between scales";
    }
}

}  // namespace
