// Two copies of the reader on one desktop, the first one in front. Run alone: which window
// has the desktop's focus is the display's, shared by every window on it.
#include "desktop_test.h"

namespace {

// A second start while the first copy is in front opens its Choose Article dialog and waits
// until it closes. (A short name: the socket path under the test's folder has a length limit.)
TEST(DesktopCopies, InFrontOpensChooseArticle) {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
    SeedDesktopTestFont();
    const std::string first = StartTamberlune("", kDesktop);
    const KillWhenDone firstGuard{first};
    const std::string window = MainWindowOf(first);
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(std::system(("timeout 10 xdotool windowfocus --sync " + window + " >/dev/null 2>&1").c_str()), 0);
    Pause(600);  // the desktop host takes a focus change after a short delay

    const std::string second = StartTamberlune("", kDesktop, TAMBERLUNE_EXE, "second");
    const KillWhenDone secondGuard{second};
    const std::string secondPid = ProcessIdOf(second);
    ASSERT_FALSE(secondPid.empty());
    Pause(1500);
    // It waits while the first copy's dialog is open, and shows no window of its own.
    EXPECT_EQ(RecordedIn(second).status, "") << "the second copy ended while Choose Article was open";
    EXPECT_NE(std::system(("xdotool search --onlyvisible --pid " + secondPid + " >/dev/null 2>&1").c_str()), 0)
        << "the second copy showed a window";

    // Escape closes the dialog in the first copy; the second copy then ends.
    EXPECT_EQ(std::system("timeout 10 xdotool key Escape >/dev/null 2>&1"), 0);
    EXPECT_EQ(StatusOf(second), "0");
    EXPECT_EQ(Slurp(InTestDir("second.out")), "") << "a second copy says nothing";
    EXPECT_EQ(TerminateTamberlune(first, 0), "0");
}

// The second copy waiting for the first one's Choose Article owns nothing to save: SIGTERM and
// SIGINT end it at once with status 0, and the first copy's dialog stays open.
TEST(DesktopCopies, WaitingEndsOnASignal) {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
    const std::string registry = SeedDesktopTestFont();
    const std::string first = StartTamberlune("", kDesktop);
    const KillWhenDone firstGuard{first};
    const std::string window = MainWindowOf(first);
    ASSERT_FALSE(window.empty());
    for (const char* signal : {"TERM", "INT"}) {
        SCOPED_TRACE(signal);
        EXPECT_EQ(std::system(("timeout 10 xdotool windowfocus --sync " + window + " >/dev/null 2>&1").c_str()), 0);
        Pause(600);  // the desktop host takes a focus change after a short delay
        const std::string second = StartTamberlune("", kDesktop, TAMBERLUNE_EXE, std::string("second-") + signal);
        const KillWhenDone secondGuard{second};
        const std::string secondPid = ProcessIdOf(second);
        ASSERT_FALSE(secondPid.empty());
        Pause(1500);
        ASSERT_EQ(RecordedIn(second).status, "") << "the second copy waits while Choose Article is open";
        EXPECT_EQ(std::system(("kill -" + std::string(signal) + " " + secondPid).c_str()), 0);
        EXPECT_EQ(StatusOf(second), "0");
        EXPECT_EQ(RecordedIn(first).status, "") << "the first copy runs on";
        // Its dialog is still open and takes Page Down (the page behind it does not move), then
        // Escape closes it; the next round's second copy would end at once otherwise.
        EXPECT_EQ(std::system(("timeout 10 xdotool key --window " + window + " Next >/dev/null 2>&1").c_str()), 0);
        Pause(300);
        EXPECT_EQ(std::system(("timeout 10 xdotool key --window " + window + " Escape >/dev/null 2>&1").c_str()), 0);
        Pause(300);
    }
    EXPECT_EQ(TerminateTamberlune(first, 0), "0");
    const std::string settings = Slurp(registry);
    EXPECT_NE(settings.find("\"LastPosition\"=dword:00000000"), std::string::npos) << settings;
}

}  // namespace
