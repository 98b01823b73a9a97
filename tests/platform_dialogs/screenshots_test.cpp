// Screenshots of each element at scale 1 and 2, written to the build folder for a person to
// look at. Each scene is also checked: the same logical pixels come out at both scales where
// nothing but flat colour is drawn (captions, faces, backgrounds, bitmaps).
#include "dialog_fixture.h"

#include "internal/window_internal.h"

#include <sys/stat.h>

#include <string>

namespace {

std::string ShotPath(const std::string& name, int scale) {
    mkdir(DIALOG_SHOTS_DIR, 0755);
    return std::string(DIALOG_SHOTS_DIR) + "/" + name + "@" + std::to_string(scale) + ".png";
}

// In logical pixels, so one pair of numbers means the same spot at either scale. It has to lie on
// flat colour, since the edges of text are drawn differently at scale 2.
struct Probe {
    int x, y;
};

// A scene built on a session of either scale; returns the probes to compare.
using Scene = std::function<std::vector<Probe>(DialogTest&)>;

// Lets a test create the dialog fixture as an ordinary object, once for each scale, where the test
// framework would give it one fixture for the whole test. The empty TestBody is there because the
// class could not be instantiated without it, and the using line makes session reachable for the
// free functions below.
class ScaledSession : public DialogTest {
public:
    explicit ScaledSession(int scale) : DialogTest(Options(scale)) {}
    void TestBody() override {}
    using DeviceTest::session;

private:
    // Static because it runs to supply the argument of the base constructor, before there is an
    // object to call it on.
    static device::DeviceOptions Options(int scale) {
        device::DeviceOptions o;
        o.scale = scale;
        return o;
    }
};

// Runs the scene in a new session at scale 1, keeps the colours at its probes, then runs it again
// at scale 2 and compares. Scale 1 has to come first because it fills first. A scene must return
// as many probes in the same order on both runs, since they are matched by index.
void Shoot(const std::string& name, const std::function<std::vector<Probe>(ScaledSession&)>& scene) {
    std::vector<COLORREF> first;
    for (int scale : {1, 2}) {
        ScaledSession s(scale);
        const std::vector<Probe> probes = scene(s);
        // The picture is taken while the dialog, menu or box that the scene opened is still up.
        // The scene must leave it open for that.
        EXPECT_TRUE(s.session.SaveScreenshot(ShotPath(name, scale))) << name;
        EXPECT_EQ(s.session.Width(), 240);
        std::vector<COLORREF> seen;
        for (const Probe& p : probes) seen.push_back(s.session.Pixel(p.x, p.y));
        if (scale == 1) {
            first = seen;
        } else {
            for (size_t i = 0; i < probes.size(); ++i)
                EXPECT_EQ(seen[i], first[i]) << name << ": (" << probes[i].x << ", " << probes[i].y << ") differs at scale 2";
        }
        // Closes what the scene left open before the session is destroyed at the end of the loop
        // body.
        s.session.Key(VK_ESCAPE);
    }
}

TEST(Screenshots, DialogWithEveryControl) {
    Shoot("dialog", [](ScaledSession& s) {
        s.recorder.answer = [](HWND dialog, UINT message, WPARAM, LPARAM lParam) -> std::optional<INT_PTR> {
            if (message == WM_INITDIALOG) {
                SetDlgItemTextW(dialog, IDC_NAME, u"שלום");
                for (const char16_t* f : {u"Miriam", u"David", u"Arial", u"Courier", u"Frank", u"Nachlieli", u"Tahoma"})
                    SendDlgItemMessageW(dialog, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f));
                // The search is by prefix, ignores case and with -1 starts from the top of the
                // list, so "fr" selects Frank.
                SendDlgItemMessageW(dialog, IDC_LIST, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"fr"));
                CheckRadioButton(dialog, IDC_SMALL, IDC_LARGE, IDC_LARGE);
                SetDlgItemTextW(dialog, IDC_NOTES, u"Two lines of notes that wrap in the box below.");
                return TRUE;
            }
            if (message == WM_DRAWITEM) {
                const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
                SetTextColor(item->hDC, RGB(0, 0, 255));
                SetBkColor(item->hDC, RGB(255, 255, 255));
                // ETO_OPAQUE fills the whole item rectangle with the background colour before the
                // text is drawn, so nothing that was there earlier shows through. The 6 is the
                // number of characters in "a link".
                ExtTextOutW(item->hDC, 1, 0, ETO_OPAQUE, &item->rcItem, u"a link", 6, nullptr);
                return TRUE;
            }
            return std::nullopt;
        };
        s.Open(IDD_EVERY);
        const RECT frame = s.ScreenRectOf(s.Dialog());
        // The first two probes are measured from the frame, so they follow the dialog wherever it
        // is placed. The third is a fixed point of the screen.
        return std::vector<Probe>{{frame.left + 40, frame.top + 4}, {frame.left + 60, frame.bottom - 3}, {1, 300}};
    });
}

// One entry for each of the four that TB_SETTOOLTIPS is told about. The first is empty, and the
// others follow the order of the three tool buttons.
const WCHAR* const ShotTips[4] = {u"", u"Red", u"Cross", u"Frame"};

HWND MakeMain(ScaledSession& s, TestWindow& main, DWORD style = WS_VISIBLE) {
    HWND h = nullptr;
    s.session.Run([&] { h = CreateTestWindow(main, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, 0, u"Main"); });
    return h;
}

// Builds either the shell's menu bar or a command bar with a menu and adornments. From there on
// both are the same kind of window to the code: they get the same tips, pictures and tool buttons
// through the same messages.
HWND MakeBar(ScaledSession& s, HWND main, bool menuBar) {
    HWND bar = nullptr;
    s.session.Run([&] {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        if (menuBar) {
            SHMENUBARINFO info{};
            info.cbSize = sizeof info;
            info.hwndParent = main;
            info.nToolBarId = IDR_MENUBAR;
            info.hInstRes = instance;
            SHCreateMenuBar(&info);
            bar = info.hwndMB;
        } else {
            bar = CommandBar_Create(instance, main, 1);
            CommandBar_InsertMenubar(bar, instance, IDM_TEST, 0);
            CommandBar_AddAdornments(bar, 0, 0);
        }
        SendMessageW(bar, TB_SETTOOLTIPS, 4, reinterpret_cast<LPARAM>(ShotTips));
        CommandBar_AddBitmap(bar, instance, IDB_TOOLS, 3, 16, 16);
        TBBUTTON tools[3] = {};
        // Button i shows picture i of the strip and sends IDM_TOOL_RED + i, so the pictures and
        // the command ids must keep the same order. An iString of -1 gives the button no label.
        for (int i = 0; i < 3; ++i) {
            tools[i].iBitmap = i;
            tools[i].idCommand = IDM_TOOL_RED + i;
            tools[i].fsState = TBSTATE_ENABLED;
            tools[i].iString = -1;
        }
        SendMessageW(bar, TB_ADDBUTTONSW, 3, reinterpret_cast<LPARAM>(tools));
        CommandBar_Show(bar, TRUE);
    });
    return bar;
}

TEST(Screenshots, MenuBarWithItsMenuOpen) {
    Shoot("menubar", [](ScaledSession& s) {
        // Static because the window goes on living after the scene returns, while Shoot takes the
        // picture and sends Escape. The assignment below clears what the run at scale 1 left in
        // it. The other scenes with a main window do the same.
        static TestWindow main;
        main = TestWindow{};
        HWND h = MakeMain(s, main);
        HWND bar = MakeBar(s, h, true);
        s.session.Run([&] {
            // The menu belongs to the bar, so its handle has to be asked for by the id of the
            // button that opens it before an item can be ticked.
            CheckMenuItem(reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, IDM_FILEBUTTON)), IDM_WRAP,
                          MF_BYCOMMAND | MF_CHECKED);
            SHFullScreen(h, SHFS_SHOWSIPBUTTON);
        });
        s.session.Tap(12, 307);
        s.session.Key(VK_DOWN);
        return std::vector<Probe>{{2, 300}, {120, 13}, {5, 200}};
    });
}

TEST(Screenshots, CommandBarWithACascade) {
    Shoot("commandbar", [](ScaledSession& s) {
        static TestWindow main;
        main = TestWindow{};
        HWND h = MakeMain(s, main);
        MakeBar(s, h, false);
        s.session.Tap(40, 39);
        // In a menu that has just opened, Up goes round to the last item, and Right then opens the
        // cascade from there.
        s.session.Key(VK_UP);
        s.session.Key(VK_RIGHT);
        return std::vector<Probe>{{120, 13}, {200, 40}};
    });
}

TEST(Screenshots, TooltipOfAToolButton) {
    Shoot("tooltip", [](ScaledSession& s) {
        static TestWindow main;
        main = TestWindow{};
        HWND h = MakeMain(s, main);
        HWND bar = MakeBar(s, h, true);
        RECT r{};
        s.session.Run([&] { GetWindowRect(bar, &r); });
        int red = -1;
        // Looks along the bar for the first pure red pixel, which belongs to the red tool's
        // picture. The stylus position and the second probe are then measured from it, so neither
        // depends on where the bar puts its buttons.
        for (int x = 0; x < 240 && red < 0; ++x)
            if (s.session.Pixel(x, 307) == RGB(255, 0, 0)) red = x;
        s.session.StylusMove(red + 2 + 22, 307);
        // The tip comes up only after the stylus has rested for a while, so time has to pass
        // before the picture is taken.
        s.session.RunFor(900);
        return std::vector<Probe>{{120, 13}, {red + 3, 307}};
    });
}

TEST(Screenshots, MessageBoxes) {
    Shoot("msgbox-question", [](ScaledSession& s) {
        static TestWindow main;
        main = TestWindow{};
        HWND h = MakeMain(s, main);
        s.recorder.answer = [](HWND dialog, UINT message, WPARAM, LPARAM) -> std::optional<INT_PTR> {
            // Posting puts the box off until the dialog has finished its setup. Opened straight
            // from WM_INITDIALOG, the box would hold that setup up.
            if (message == WM_INITDIALOG) PostMessageW(dialog, WM_USER + 1000, 0, 0);
            if (message == WM_USER + 1000) {
                MessageBoxW(dialog, u"Remove Bookmark?\n\nCancel - Don't ask again", u"Bookmark", MB_YESNOCANCEL | MB_ICONQUESTION);
                return TRUE;
            }
            return std::nullopt;
        };
        s.Open(IDD_EVERY, h);
        return std::vector<Probe>{{120, 13}};
    });
    // The three boxes have no owner and no caption, so they also show the default caption. The
    // information box has a long text to show the wrapping.
    for (UINT icon : {MB_ICONHAND, MB_ICONEXCLAMATION, MB_ICONASTERISK}) {
        const std::string name = icon == MB_ICONHAND ? "msgbox-hand" : icon == MB_ICONEXCLAMATION ? "msgbox-exclamation" : "msgbox-information";
        Shoot(name, [icon](ScaledSession& s) {
            s.session.Run([icon] {
                MessageBoxW(nullptr,
                            icon == MB_ICONHAND ? u"There is not enough memory, aborting"
                            : icon == MB_ICONEXCLAMATION ? u"Resource not found"
                                                         : u"A long line of text that has to be wrapped to fit on the small screen.",
                            nullptr, icon | MB_OK);
            });
            return std::vector<Probe>{{120, 13}};
        });
    }
}

TEST(Screenshots, FullScreenDialog) {
    for (bool taskBar : {true, false}) {
        Shoot(taskBar ? "fullscreen-taskbar" : "fullscreen-own-caption", [taskBar](ScaledSession& s) {
            // The task bar has to be hidden before the dialog opens, because the dialog is laid
            // out for full screen while it is being initialised.
            if (!taskBar) s.session.Run([] { ShowWindow(FindWindowW(u"HHTaskBar", u""), SW_HIDE); });
            s.recorder.answer = [](HWND dialog, UINT message, WPARAM, LPARAM) -> std::optional<INT_PTR> {
                if (message != WM_INITDIALOG) return std::nullopt;
                SHINITDLGINFO info{};
                info.dwMask = SHIDIM_FLAGS;
                info.hDlg = dialog;
                info.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR;
                SHInitDialog(&info);
                return FALSE;
            };
            s.Open(IDD_FULL);
            return std::vector<Probe>{{100, 10}, {100, 200}};
        });
    }
}

TEST(Screenshots, ScrollBarOfAWindow) {
    Shoot("scrollbar", [](ScaledSession& s) {
        static TestWindow main;
        main = TestWindow{};
        HWND h = MakeMain(s, main, WS_VISIBLE | WS_VSCROLL);
        s.session.Run([&] {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            // No page size is given, so the thumb is square. Position 10 of 0..30 puts it a third
            // of the way down its travel.
            info.fMask = SIF_RANGE | SIF_POS;
            info.nMax = 30;
            info.nPos = 10;
            SetScrollInfo(h, SB_VERT, &info, TRUE);
        });
        s.session.StylusDown(233, 300);  // the down arrow, held
        return std::vector<Probe>{{233, 40}, {120, 13}};
    });
}

}  // namespace
