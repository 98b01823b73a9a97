// The desktop host in a real SDL window (under the test script's Xvfb display).
#include "desktop_test.h"

namespace {

TEST(DesktopHost, ShowsTheScreenScaledAndRunsAScript) {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    const std::string png = InTestDir("desktop.png");
    const std::string script = WriteTemp("desktop.script", "tap 100 100\nscreenshot " + png + "\nclose\n");
    Outcome o = RunTamberlune("--script " + script, kDesktop);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(PngSize(png), std::make_pair(480, 640));  // scale 2 on the desktop
}

TEST(DesktopHost, ScreenshotOptionWritesAndExits) {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    const std::string png = InTestDir("desktop-start.png");
    Outcome o = RunTamberlune("--scale 1 --screenshot " + png, kDesktop);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(PngSize(png), std::make_pair(240, 320));
}

TEST(DesktopHost, TerminationClosesTheProgram) {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    const std::string file = StartTamberlune("", kDesktop);
    const KillWhenDone guard{file};
    EXPECT_EQ(TerminateTamberlune(file, 500), "0");
}

TEST(DesktopHost, AWindowClosedFromOutsideSavesTheSettings) {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    const std::string folder = InTestDir("config") + "/tamberlune";
    std::system(("mkdir -p " + folder).c_str());
    WriteTemp("config/tamberlune/registry", "[Software\\Ostwyn\\Tamberlune - 7]\n\"FontName\"=\"DeviceTest\"\n");
    const std::string file = StartTamberlune("", kDesktop);
    const KillWhenDone guard{file};
    const std::string pid = ProcessIdOf(file);
    ASSERT_FALSE(pid.empty());
    const std::string window = WindowOf(pid, "^Tamberlune - 7$");
    ASSERT_FALSE(window.empty());
    // A tool that closes the window by its id, as some window managers' close does.
    const std::string close =
        "xdotool key --window " + window + " Next && sleep 0.5 && xdotool windowclose " + window;
    EXPECT_EQ(std::system(close.c_str()), 0);
    EXPECT_EQ(StatusOf(file), "0");
    const std::string settings = Slurp(folder + "/registry");
    EXPECT_NE(settings.find("\"Flags\"="), std::string::npos) << settings;
    EXPECT_EQ(settings.find("\"LastPosition\"=dword:00000000"), std::string::npos) << "the page turned is kept";
}

}  // namespace
