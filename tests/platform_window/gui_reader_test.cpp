// The reader's desktop habits in a real window, driven as a user drives it: keys pressed on
// the window, the window resized by the desktop, closed and started again.
#include "desktop_test.h"

namespace {

const char kBook[] = "[Software\\Ostwyn\\Tamberlune - 7]\n";

// A settings file for the long lesson 12 on the test font.
void SeedLessonTwelve(const std::string& more = "") {
    std::filesystem::create_directories(InTestDir("config/tamberlune"));
    WriteTemp("config/tamberlune/registry", std::string(kBook) +
                                                "\"FontName\"=\"DeviceTest\"\n\"FontSize\"=dword:0000000c\n"
                                                "\"Lesson\"=dword:0000000c\n" +
                                                more);
}

std::string Settings() { return Slurp(InTestDir("config/tamberlune/registry")); }

// A number value of the settings file, or -1.
long long StoredNumber(const std::string& settings, const std::string& name) {
    const std::string key = "\"" + name + "\"=dword:";
    const size_t at = settings.find(key);
    return at == std::string::npos ? -1 : std::stoll(settings.substr(at + key.size(), 8), nullptr, 16);
}

// Runs the program on the desktop until `drive` has done its work on the window, then closes
// the window as its close button does; false when no window came. The program takes what the
// display sends in the order it comes, the close last.
template <typename Drive>
bool OnTheDesktop(const std::string& options, Drive drive) {
    const std::string file = StartTamberlune(options, kDesktop);
    const KillWhenDone guard{file};
    const std::string pid = ProcessIdOf(file);
    const std::string window = pid.empty() ? "" : WindowOf(pid, "Tamberlune - 7$");
    EXPECT_FALSE(window.empty()) << "no window; the program's status " << StatusOf(file) << ", its output:\n"
                                 << Slurp(file + ".out");
    if (window.empty()) return false;
    // Shown once the program has started; keys before its focus would be let go as it comes.
    EXPECT_TRUE(HasTheFocus(window));
    drive(window);
    EXPECT_EQ(std::system(("xdotool windowclose " + window).c_str()), 0);
    // A sanitizer's build on a busy machine may take longer than StatusOf waits to save and end.
    std::string status;
    for (int i = 0; i < 3 && status.empty(); ++i) status = StatusOf(file);
    EXPECT_EQ(status, "0") << "the program's output:\n" << Slurp(file + ".out");
    return true;
}

void XdoTool(const std::string& arguments) {
    EXPECT_EQ(std::system(("timeout 10 xdotool " + arguments + " >/dev/null 2>&1").c_str()), 0) << arguments;
}

using DesktopReader = OnOwnDisplay;

TEST_F(DesktopReader, ResizingKeepsThePlace) {
    // Where page 4 begins, on the handheld's screen without a resize.
    SeedLessonTwelve();
    const std::string script = WriteTemp("pages.script", "key VK_NEXT\nkey VK_NEXT\nkey VK_NEXT\n");
    ASSERT_EQ(RunTamberlune("--headless --script " + script).status, 0);
    const long long place = StoredNumber(Settings(), "TopTextOffset");
    const long long line = StoredNumber(Settings(), "LastPosition");
    ASSERT_GT(place, 0);

    SeedLessonTwelve();
    ASSERT_TRUE(OnTheDesktop("", [](const std::string& window) {
        XdoTool("key --window " + window + " Next Next Next");
        XdoTool("windowsize " + window + " 1200 700");
    }));
    EXPECT_EQ(StoredNumber(Settings(), "TopTextOffset"), place) << "the same words at the top\n" << Settings();
    EXPECT_NE(StoredNumber(Settings(), "LastPosition"), line) << "the wider window numbered its lines anew";
}

// The keys as the desktop's keyboard sends them, each run's effect read in what it saved.
TEST_F(DesktopReader, KeysOfADesktopReader) {
    struct Run {
        std::vector<const char*> keys;  // xdotool key names, pressed in turn
        std::vector<std::pair<const char*, long long>> stored;  // -1: not stored
    } runs[] = {
        {{"ctrl+plus", "ctrl+equal", "ctrl+minus", "F11",
          // About, Check For Updates, Choose Article, (a separator), Font, Reverse.
          "F10 Down Down Down Down Return",
          "ctrl+d Tab Tab shift+Tab ctrl+Down Return"},  // Choose Article: 12 marked, 14 opened
         {{"FontSize", 14}, {"FullScreenChosen", 1}, {"Flags", 0xD1140840}, {"Lesson", 14}}},
        {{"Home", "space"}, {}},  // paged: checked below
        {{"Home", "space", "shift+space",
          "alt v",  // Alt opens File, where v is the underlined letter of Reverse
          "alt Escape", "ctrl+0", "F11"},
         {{"LastPosition", 0}, {"Flags", 0xD1140040}, {"FontSize", -1}, {"FullScreenChosen", 0}}},
    };
    SeedLessonTwelve();
    for (const Run& run : runs) {
        ASSERT_TRUE(OnTheDesktop("", [&](const std::string& window) {
            for (const char* keys : run.keys) XdoTool("key --window " + window + " --delay 150 " + keys);
        }));
        const std::string settings = Settings();
        for (const auto& [name, value] : run.stored) EXPECT_EQ(StoredNumber(settings, name), value) << name << "\n" << settings;
        if (run.stored.empty()) {
            EXPECT_GT(StoredNumber(settings, "LastPosition"), 0) << "Space paged\n" << settings;
        }
    }
}

// The scale a screen gets on this display (which has no panels): the largest whose window
// takes at most 85 % of the display each way.
int ScaleFor(int width, int height) {
    const std::string found = InTestDir("display");
    (void)!std::system(("xdotool getdisplaygeometry > " + found).c_str());
    int w = 0, h = 0;
    std::istringstream(Slurp(found)) >> w >> h;
    int scale = 1;
    while (scale < 8 && (scale + 1) * height * 100 <= h * 85 && (scale + 1) * width * 100 <= w * 85) ++scale;
    return scale;
}

TEST_F(DesktopReader, TheWindowReopensAtItsSizeUnlessTheOptionsSayOtherwise) {
    SeedLessonTwelve();
    const std::string png = InTestDir("start.png");
    ASSERT_EQ(RunTamberlune("--screenshot " + png, kDesktop).status, 0);
    const int first = ScaleFor(240, 320);
    EXPECT_EQ(PngSize(png), std::make_pair(240 * first, 320 * first)) << "a first start: the handheld's screen";
    ASSERT_TRUE(OnTheDesktop("", [](const std::string& window) { XdoTool("windowsize " + window + " 700 500"); }));
    const std::string settings = Settings();
    char stored[128];
    std::snprintf(stored, sizeof stored,
                  "[Device\\Desktop Window]\n\"Width\"=dword:%08x\n\"Height\"=dword:%08x\n\"Scale\"=dword:%08x\n",
                  700 / first, 500 / first, first);
    EXPECT_NE(settings.find(stored), std::string::npos) << settings;
    const int tall = ScaleFor(300, 400);
    const struct {
        const char* options;
        std::pair<int, int> picture;
    } starts[] = {
        {"", {700 / first * first, 500 / first * first}},
        {"--scale 1", {240, 320}},
        {"--screen 300x400", {300 * tall, 400 * tall}},
        {"--scale 3 --screen 200x160", {600, 480}},
    };
    for (const auto& start : starts) {
        SeedLessonTwelve(settings.substr(0, settings.find("[Software")));
        ASSERT_EQ(RunTamberlune(std::string(start.options) + " --screenshot " + png, kDesktop).status, 0);
        EXPECT_EQ(PngSize(png), start.picture) << start.options;
    }
}

// The desktop's title for the window names the lesson and its number, and follows it.
TEST_F(DesktopReader, TheWindowTitleNamesTheLesson) {
    SeedLessonTwelve();
    auto name = [](const std::string& window) {
        const std::string found = InTestDir("name");
        (void)!std::system(("xdotool getwindowname " + window + " > " + found).c_str());
        return Slurp(found);
    };
    std::string first, next;
    ASSERT_TRUE(OnTheDesktop("", [&](const std::string& window) {
        first = name(window);
        XdoTool("key --window " + window + " Right");
        next = name(window);
        for (int i = 0; i < 500 && next == first; ++i) {
            Pause(20);
            next = name(window);
        }
    }));
    EXPECT_EQ(first.rfind("12/33 ", 0), 0u) << first;
    EXPECT_NE(first.find(" \u2014 Tamberlune - 7\n"), std::string::npos) << first;
    EXPECT_EQ(next.rfind("13/33 ", 0), 0u) << next;
    EXPECT_GT(first.size(), std::string("12/33  \u2014 Tamberlune - 7\n").size()) << "the lesson's title is in it";
}

}  // namespace
