// The device's night colour scheme: switched with SPI_SETHIGHCONTRAST and read back with
// SPI_GETHIGHCONTRAST, it gives the system colours and the brushes already handed out its
// colours, tells the top-level windows and repaints them; switched back, every pixel is as it
// was.
#include "dialog_fixture.h"

#include <filesystem>

namespace {

HIGHCONTRASTW Scheme(DWORD flags = 0) {
    HIGHCONTRASTW scheme{};
    scheme.cbSize = sizeof scheme;
    scheme.dwFlags = flags;
    return scheme;
}

bool SetNight(bool night) {
    HIGHCONTRASTW scheme = Scheme(night ? HCF_HIGHCONTRASTON : 0);
    return SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof scheme, &scheme, 0) != FALSE;
}

bool NightOn() {
    HIGHCONTRASTW scheme = Scheme();
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof scheme, &scheme, 0) &&
           (scheme.dwFlags & HCF_HIGHCONTRASTON);
}

using ColourScheme = DialogTest;

TEST_F(ColourScheme, SwitchesTheSystemColoursAndTheBrushesHandedOut) {
    std::vector<DWORD> day;
    HBRUSH window = nullptr;
    LOGBRUSH before{}, after{};
    OnDevice([&] {
        EXPECT_FALSE(NightOn()) << "day by default";
        for (int i = COLOR_SCROLLBAR; i <= COLOR_STATICTEXT; ++i) day.push_back(GetSysColor(i));
        window = GetSysColorBrush(COLOR_WINDOW);
        GetObjectW(window, sizeof before, &before);
        HIGHCONTRASTW wrong = Scheme(HCF_HIGHCONTRASTON);
        wrong.cbSize = 4;
        EXPECT_FALSE(SystemParametersInfoW(SPI_SETHIGHCONTRAST, 4, &wrong, 0));
        EXPECT_FALSE(NightOn()) << "a record of the wrong size changes nothing";

        ASSERT_TRUE(SetNight(true));
        EXPECT_TRUE(NightOn());
        HIGHCONTRASTW named = Scheme();
        SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof named, &named, 0);
        ASSERT_NE(named.lpszDefaultScheme, nullptr);
        EXPECT_EQ(std::u16string(named.lpszDefaultScheme), u"Night");
        EXPECT_EQ(GetSysColorBrush(COLOR_WINDOW), window) << "the same brush";
        GetObjectW(window, sizeof after, &after);
        EXPECT_EQ(after.lbColor, GetSysColor(COLOR_WINDOW)) << "in the night colour";
        EXPECT_NE(after.lbColor, before.lbColor);
        EXPECT_LT(GetRValue(GetSysColor(COLOR_WINDOW)), GetRValue(GetSysColor(COLOR_WINDOWTEXT)))
            << "light text on a dark window";

        ASSERT_TRUE(SetNight(false));
        std::vector<DWORD> again;
        for (int i = COLOR_SCROLLBAR; i <= COLOR_STATICTEXT; ++i) again.push_back(GetSysColor(i));
        EXPECT_EQ(again, day);
        GetObjectW(window, sizeof after, &after);
        EXPECT_EQ(after.lbColor, before.lbColor);
    });
}

TEST_F(ColourScheme, TellsTheWindowsAndRepaintsThemAndDayComesBackExactly) {
    TestWindow main;
    Make(main, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, 0, u"Main");
    Open(IDD_EVERY, main.hwnd);
    ASSERT_NE(Dialog(), nullptr);
    const std::vector<uint32_t> day = session.Screen();
    const RECT frame = ScreenRectOf(Dialog());
    const POINT inside{frame.left + 3, frame.bottom - 3};
    EXPECT_EQ(session.Pixel(inside.x, inside.y), RGB(255, 255, 255));
    const size_t painted = recorder.Count(WM_PAINT) + main.Count(WM_PAINT);

    OnDevice([] { SetNight(true); });
    EXPECT_EQ(main.Count(WM_SYSCOLORCHANGE), 1);
    ASSERT_NE(main.Last(WM_SETTINGCHANGE), nullptr);
    EXPECT_EQ(main.Last(WM_SETTINGCHANGE)->wParam, static_cast<WPARAM>(SPI_SETHIGHCONTRAST));
    EXPECT_EQ(recorder.Count(WM_SYSCOLORCHANGE), 1) << "the dialog is a top-level window too";
    EXPECT_GT(recorder.Count(WM_PAINT) + main.Count(WM_PAINT), painted) << "repainted";
    EXPECT_TRUE(Dark(session.Pixel(inside.x, inside.y))) << "the dialog's background";
    std::filesystem::create_directories(DIALOG_SHOTS_DIR);
    EXPECT_TRUE(session.SaveScreenshot(std::string(DIALOG_SHOTS_DIR) + "/dialog_night.png"));

    OnDevice([] { SetNight(false); });
    EXPECT_EQ(session.Screen(), day) << "every pixel as it was by day";
    session.Key(VK_ESCAPE);
}

class NightFromTheStart : public DialogTest {
public:
    NightFromTheStart() : DialogTest(Options()) {}

private:
    static device::DeviceOptions Options() {
        device::DeviceOptions o;
        o.night = true;
        return o;
    }
};

TEST_F(NightFromTheStart, TheHostsOptionStartsInTheNightScheme) {
    EXPECT_TRUE(OnDevice([] { return NightOn(); }));
    RECT bar{};
    OnDevice([&] { GetWindowRect(FindWindowW(u"HHTaskBar", u""), &bar); });
    EXPECT_EQ(session.Pixel(bar.right - 2, bar.top + 2), OnDevice([] { return GetSysColor(COLOR_ACTIVECAPTION); }));
}

}  // namespace
