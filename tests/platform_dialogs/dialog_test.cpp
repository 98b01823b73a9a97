// Dialogs from templates: placement in dialog units, the procedure's messages, focus, the
// keyboard interface, the caption's buttons, full-screen dialogs and nested modal loops.
#include "dialog_fixture.h"

#include "internal/module.h"
#include "internal/window_internal.h"

namespace {

TEST_F(DialogTest, ControlsStandWhereTheirDialogUnitsSay) {
    EXPECT_EQ(OnDevice([] { return GetDialogBaseUnits(); }), MAKELONG(6, 13));
    Open(IDD_EVERY);
    ASSERT_FALSE(ended);
    RECT client{};
    OnDevice([&] { GetClientRect(Dialog(), &client); });
    EXPECT_TRUE(SameRect(client, 0, 0, 140 * 6 / 4, 150 * 13 / 8)) << client.right << "x" << client.bottom;
    struct Case {
        int id, x, y;
    } cases[] = {{IDC_PAD, 7, 16}, {IDC_NAME, 50, 16}, {IDC_LIST, 7, 38}, {IDC_NOTES, 7, 90}, {IDOK, 22, 129}};
    for (const Case& c : cases) {
        const RECT r = ScreenRectOf(Item(c.id));
        POINT p{r.left, r.top};
        OnDevice([&] { ScreenToClient(Dialog(), &p); });
        EXPECT_EQ(p.x, c.x * 6 / 4) << c.id;
        EXPECT_EQ(p.y, c.y * 13 / 8) << c.id;
    }
    // A bitmap static takes the size of its bitmap, not the template's 0 x 0.
    const RECT pad = ScreenRectOf(Item(IDC_PAD));
    EXPECT_EQ(pad.right - pad.left, 60);
    EXPECT_EQ(pad.bottom - pad.top, 30);
    session.Key(VK_ESCAPE);
    EXPECT_TRUE(ended);
}

TEST_F(DialogTest, AnotherFontGivesItsOwnUnitsAndPlacesTheDialogFromItsOwner) {
    TestWindow owner;
    Make(owner, WS_VISIBLE);
    Open(IDD_TESTFONT, owner.hwnd);
    // The test font at 9 points (12 pixels) is 6 pixels a character and 12 high.
    POINT p{0, 0};
    HWND plain = Item(IDC_PLAIN);
    OnDevice([&] { MapWindowPoints(plain, Dialog(), &p, 1); });
    EXPECT_EQ(p.x, 8 * 6 / 4);
    EXPECT_EQ(p.y, 16 * 12 / 8);
    RECT units{0, 0, 4, 8};
    OnDevice([&] { MapDialogRect(Dialog(), &units); });
    EXPECT_TRUE(SameRect(units, 0, 0, 6, 12));
    // Without DS_CENTER the template's position is taken from the owner's client area.
    RECT frame = ScreenRectOf(Dialog());
    EXPECT_EQ(frame.left, 10 * 6 / 4);
    EXPECT_EQ(frame.top, 26 + 20 * 12 / 8);
    session.Key(VK_ESCAPE);
}

TEST_F(DialogTest, TheProcedureSeesItsMessagesInOrder) {
    std::vector<UINT> seen;
    recorder.answer = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> std::optional<INT_PTR> {
        if (message == WM_USER + 7) {
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1234);
            return TRUE;
        }
        return std::nullopt;
    };
    Open(IDD_EVERY, nullptr, 77);
    ASSERT_NE(recorder.Last(WM_INITDIALOG), nullptr);
    EXPECT_EQ(recorder.Last(WM_INITDIALOG)->lParam, 77);
    EXPECT_EQ(reinterpret_cast<HWND>(recorder.Last(WM_INITDIALOG)->wParam), Item(IDC_NAME)) << "the first tab stop";
    ASSERT_NE(recorder.Last(WM_ACTIVATE), nullptr);
    EXPECT_EQ(LOWORD(recorder.Last(WM_ACTIVATE)->wParam), WA_ACTIVE);
    EXPECT_GT(recorder.Count(WM_ERASEBKGND) + recorder.Count(WM_PAINT), 0);
    EXPECT_EQ(Send(Dialog(), WM_USER + 7), 1234) << "a handled message answers with DWL_MSGRESULT";
    EXPECT_EQ(session.Pixel(120, 160), RGB(255, 255, 255)) << "the default handling paints the dialog white";
    session.Key(VK_RETURN);
    EXPECT_TRUE(ended);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(recorder.Count(WM_DESTROY), 1);
}

TEST_F(DialogTest, InitialFocusFollowsWhatInitDialogReturns) {
    recorder.answer = [](HWND dialog, UINT message, WPARAM, LPARAM) -> std::optional<INT_PTR> {
        if (message == WM_INITDIALOG) SetDlgItemTextW(dialog, IDC_NAME, u"abc");
        return std::nullopt;
    };
    Open(IDD_EVERY);
    EXPECT_EQ(Focus(), Item(IDC_NAME));
    DWORD start = 9, end = 9;
    Send(Item(IDC_NAME), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u) << "the edit reached as the first tab stop has its text selected";
    EXPECT_EQ(end, 3u);
    session.Key(VK_ESCAPE);

    // FALSE: the procedure put the focus where it wanted it.
    DialogRecorder second;
    CurrentRecorder() = &second;
    second.answer = [](HWND dialog, UINT message, WPARAM, LPARAM) -> std::optional<INT_PTR> {
        if (message != WM_INITDIALOG) return std::nullopt;
        SetFocus(GetDlgItem(dialog, IDC_LIST));
        return FALSE;
    };
    session.Run([this] { DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_EVERY), nullptr, RecordingDialogProc, 0); });
    EXPECT_EQ(Focus(), OnDevice([&] { return GetDlgItem(second.dialog, IDC_LIST); }));
    session.Key(VK_ESCAPE);
    CurrentRecorder() = &recorder;
}

TEST_F(DialogTest, EveryDialogIsConfirmedAndCancelledByTapAndByKey) {
    enum Action { Enter, Escape, CaptionOk, CaptionClose, CancelButton, OkButton };
    struct Case {
        Action action;
        INT_PTR expected;
        const char* what;
    } cases[] = {
        {Enter, IDOK, "Enter is the default push button"},
        {Escape, IDCANCEL, "Escape is IDCANCEL"},
        {CaptionOk, IDOK, "the caption's ok sends IDOK"},
        {CaptionClose, IDCANCEL, "the caption's close box cancels"},
        {CancelButton, IDCANCEL, "a tap on Cancel"},
        {OkButton, IDOK, "a tap on OK"},
    };
    for (const Case& c : cases) {
        recorder = DialogRecorder{};
        Open(IDD_EVERY);
        ASSERT_FALSE(ended) << c.what;
        const RECT frame = ScreenRectOf(Dialog());
        device::NonClientLayout layout{};
        OnDevice([&] { device::GetNonClientLayout(Dialog(), &layout); });
        const int captionY = frame.top + (layout.caption.top + layout.caption.bottom) / 2;
        switch (c.action) {
            case Enter: session.Key(VK_RETURN); break;
            case Escape: session.Key(VK_ESCAPE); break;
            case CaptionOk: session.Tap(frame.left + layout.caption.right - 2 - 20 - 3 - 12, captionY); break;
            case CaptionClose: session.Tap(frame.left + layout.caption.right - 2 - 8, captionY); break;
            case CancelButton: TapOn(Item(IDCANCEL)); break;
            case OkButton: TapOn(Item(IDOK)); break;
        }
        EXPECT_TRUE(ended) << c.what;
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_FALSE(OnDevice([&] { return IsWindow(recorder.dialog); })) << c.what;
    }
}

TEST_F(DialogTest, TabStopsAndTheRadioGroupWithArrows) {
    Open(IDD_EVERY);
    const int order[] = {IDC_NAME, IDC_LIST, IDC_SMALL, IDC_OWNER, IDC_NOTES, IDOK, IDCANCEL, IDC_NAME};
    EXPECT_EQ(Focus(), Item(order[0]));
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i) {
        session.Key(VK_TAB);
        EXPECT_EQ(Focus(), Item(order[i])) << "Tab to step " << i;
    }
    session.Key(VK_TAB, device::ModShift);
    EXPECT_EQ(Focus(), Item(IDCANCEL)) << "Shift+Tab goes back";

    OnDevice([&] { CheckRadioButton(Dialog(), IDC_SMALL, IDC_LARGE, IDC_SMALL); });
    HWND small = Item(IDC_SMALL);
    OnDevice([&] { SetFocus(small); });
    recorder.log.clear();
    session.Key(VK_DOWN);
    EXPECT_EQ(Focus(), Item(IDC_LARGE)) << "an arrow moves within the group";
    EXPECT_EQ(OnDevice([&] { return IsDlgButtonChecked(Dialog(), IDC_LARGE); }), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(OnDevice([&] { return IsDlgButtonChecked(Dialog(), IDC_SMALL); }), static_cast<UINT>(BST_UNCHECKED));
    const auto commands = recorder.Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), IDC_LARGE), commands.end()) << "and clicks the radio button";
    session.Key(VK_DOWN);
    EXPECT_EQ(Focus(), Item(IDC_SMALL)) << "the group wraps round and stops before the next WS_GROUP";
    // The mnemonic of a radio button chooses it: a plain letter where the focus takes no
    // characters, Alt and the letter anywhere.
    HWND ok = Item(IDOK);
    OnDevice([&] { SetFocus(ok); });
    session.Text("l");
    EXPECT_EQ(OnDevice([&] { return IsDlgButtonChecked(Dialog(), IDC_LARGE); }), static_cast<UINT>(BST_CHECKED));
    HWND list = Item(IDC_LIST);
    OnDevice([&] { SetFocus(list); });
    session.Key('S', device::ModAlt);
    EXPECT_EQ(OnDevice([&] { return IsDlgButtonChecked(Dialog(), IDC_SMALL); }), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(Focus(), Item(IDC_SMALL));
    session.Key(VK_ESCAPE);
}

TEST_F(DialogTest, TapOnAPlainBitmapReachesTheDialogInClientCoordinates) {
    Open(IDD_EVERY);
    const POINT at = ClientToScreenOf(Item(IDC_PAD), 5, 6);
    session.Tap(at.x, at.y);
    const MSG* down = recorder.Last(WM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr) << "a static without SS_NOTIFY is transparent to the stylus";
    EXPECT_EQ(GET_X_LPARAM(down->lParam), 7 * 6 / 4 + 5);
    EXPECT_EQ(GET_Y_LPARAM(down->lParam), 16 * 13 / 8 + 6);
    // The label is transparent too; the edit is not.
    recorder.log.clear();
    TapOn(Item(IDC_NAME));
    EXPECT_EQ(recorder.Last(WM_LBUTTONDOWN), nullptr);
    EXPECT_EQ(Focus(), Item(IDC_NAME));
    session.Key(VK_ESCAPE);
}

TEST_F(DialogTest, OwnerDrawnButtonIsDrawnByTheDialogAndClicks) {
    std::vector<DRAWITEMSTRUCT> drawn;
    recorder.answer = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<INT_PTR> {
        if (message != WM_DRAWITEM) return std::nullopt;
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        drawn.push_back(*item);
        HBRUSH brush = CreateSolidBrush((item->itemState & ODS_SELECTED) ? RGB(0, 160, 0) : RGB(200, 0, 200));
        FillRect(item->hDC, &item->rcItem, brush);
        DeleteObject(brush);
        return TRUE;
    };
    Open(IDD_EVERY);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().CtlType, static_cast<UINT>(ODT_BUTTON));
    EXPECT_EQ(drawn.back().CtlID, static_cast<UINT>(IDC_OWNER));
    EXPECT_EQ(drawn.back().hwndItem, Item(IDC_OWNER));
    EXPECT_TRUE(SameRect(drawn.back().rcItem, 0, 0, 59 * 6 / 4, 14 * 13 / 8));
    const RECT r = ScreenRectOf(Item(IDC_OWNER));
    EXPECT_EQ(session.Pixel(r.left + 3, r.top + 3), RGB(200, 0, 200));

    session.StylusDown((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_TRUE(drawn.back().itemState & ODS_SELECTED) << "held down it is drawn selected";
    EXPECT_EQ(session.Pixel(r.left + 3, r.top + 3), RGB(0, 160, 0));
    session.StylusUp((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    const MSG* command = recorder.Last(WM_COMMAND);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(LOWORD(command->wParam), IDC_OWNER);
    EXPECT_EQ(HIWORD(command->wParam), BN_CLICKED);
    EXPECT_FALSE(ended) << "a click on a button of its own leaves the dialog open";
    session.Key(VK_ESCAPE);
}

TEST_F(DialogTest, ModalDialogDisablesItsOwnerUntilItEnds) {
    TestWindow owner;
    Make(owner, WS_VISIBLE);
    Open(IDD_EVERY, owner.hwnd);
    EXPECT_FALSE(OnDevice([&] { return IsWindowEnabled(owner.hwnd); }));
    EXPECT_EQ(OnDevice([] { return GetActiveWindow(); }), Dialog());
    owner.log.clear();
    session.Tap(120, 300);  // on the owner, below the dialog
    EXPECT_EQ(owner.Count(WM_LBUTTONDOWN), 0) << "a tap on the disabled owner is dropped";
    session.Key(VK_ESCAPE);
    EXPECT_TRUE(OnDevice([&] { return IsWindowEnabled(owner.hwnd); }));
    EXPECT_EQ(OnDevice([] { return GetActiveWindow(); }), owner.hwnd) << "the owner is active again";
}

TEST_F(DialogTest, QuitInsideNestedLoopsEndsThemAllAndReachesTheOuterLoop) {
    recorder.answer = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> std::optional<INT_PTR> {
        if (message == WM_COMMAND && LOWORD(wParam) == IDC_OWNER) {
            PostQuitMessage(3);
            MessageBoxW(dialog, u"Inside", u"Nested", MB_OK);
            return TRUE;
        }
        return std::nullopt;
    };
    UINT outer = 0;
    WPARAM code = 0;
    session.Run([&] {
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_EVERY), nullptr, RecordingDialogProc, 0);
        MSG m{};
        GetMessageW(&m, nullptr, 0, 0);
        outer = m.message;
        code = m.wParam;
        ended = true;
    });
    TapOn(Item(IDC_OWNER));
    EXPECT_TRUE(ended) << "the message box and the dialog both ended";
    EXPECT_EQ(outer, static_cast<UINT>(WM_QUIT)) << "the quit message is posted again for the outer loop";
    EXPECT_EQ(code, 3u);
}

TEST_F(DialogTest, FullScreenDialogFillsTheWorkAreaAndThenTheScreen) {
    recorder.answer = [](HWND dialog, UINT message, WPARAM, LPARAM) -> std::optional<INT_PTR> {
        if (message != WM_INITDIALOG) return std::nullopt;
        SHINITDLGINFO info{};
        info.dwMask = SHIDIM_FLAGS;
        info.hDlg = dialog;
        info.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN |
                       SHIDIF_FULLSCREENNOMENUBAR;
        SHInitDialog(&info);
        return FALSE;
    };
    Open(IDD_FULL);
    EXPECT_TRUE(SameRect(ScreenRectOf(Dialog()), 0, 26, 240, 320));
    ASSERT_NE(recorder.Last(WM_SIZE), nullptr);
    EXPECT_EQ(recorder.Last(WM_SIZE)->lParam, MAKELPARAM(240, 294)) << "no caption: the title is in the task bar";
    EXPECT_EQ(OnDevice([] { return device::TaskBarOkButtonTarget(); }), Dialog());
    EXPECT_EQ(session.Pixel(120, 13), GetSysColor(COLOR_ACTIVECAPTION));

    OnDevice([] { ShowWindow(device::TaskBarWindow(), SW_HIDE); });
    EXPECT_TRUE(SameRect(ScreenRectOf(Dialog()), 0, 0, 240, 320)) << "with the task bar hidden: the whole screen";
    EXPECT_TRUE(OnDevice([&] { return (GetWindowLongW(Dialog(), GWL_STYLE) & WS_CAPTION) == WS_CAPTION; }))
        << "and a caption of its own, with its ok and close box";
    RECT client{};
    OnDevice([&] { GetClientRect(Dialog(), &client); });
    EXPECT_EQ(recorder.Last(WM_SIZE)->lParam, MAKELPARAM(client.right, client.bottom));
    EXPECT_EQ(session.Pixel(120, 10), GetSysColor(COLOR_ACTIVECAPTION)) << "the caption band at the top";

    OnDevice([] { ShowWindow(device::TaskBarWindow(), SW_SHOWNA); });
    EXPECT_TRUE(SameRect(ScreenRectOf(Dialog()), 0, 26, 240, 320)) << "back under the task bar";
    // The task bar's close box cancels; its ok confirms.
    session.Tap(240 - 14, 13);
    EXPECT_TRUE(ended);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(OnDevice([] { return device::TaskBarOkButtonTarget(); }), nullptr);

    recorder.log.clear();
    Open(IDD_FULL);
    session.Tap(240 - 24 - 4 - 13, 13);
    EXPECT_TRUE(ended);
    EXPECT_EQ(result, IDOK);
}

TEST_F(DialogTest, DialogWithoutControlsTakesKeysItself) {
    recorder.initResult = FALSE;
    Open(IDD_EMPTY);
    session.Key(VK_DOWN);
    const MSG* key = recorder.Last(WM_KEYDOWN);
    ASSERT_NE(key, nullptr) << "with nothing to move the focus to, arrows reach the procedure";
    EXPECT_EQ(key->wParam, static_cast<WPARAM>(VK_DOWN));
    session.Key(VK_RETURN);
    EXPECT_TRUE(ended);
    EXPECT_EQ(result, IDOK);
}

TEST_F(DialogTest, DialogWithoutControlsGetsTabWhenItAsksForIt) {
    recorder.initResult = FALSE;
    Open(IDD_EMPTY);
    session.Key(VK_TAB);
    EXPECT_EQ(recorder.Last(WM_KEYDOWN), nullptr) << "Tab is the dialog manager's unless asked for";
    EXPECT_GT(recorder.Count(WM_GETDLGCODE), 0) << "the dialog itself was asked";
    session.Key(VK_ESCAPE);

    recorder.log.clear();
    recorder.answer = [](HWND dialog, UINT message, WPARAM, LPARAM) -> std::optional<INT_PTR> {
        if (message != WM_GETDLGCODE) return std::nullopt;
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, DLGC_WANTTAB);
        return TRUE;
    };
    Open(IDD_EMPTY);
    session.Key(VK_TAB, device::ModShift);
    const MSG* key = recorder.Last(WM_KEYDOWN);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->wParam, static_cast<WPARAM>(VK_TAB));
    session.Key(VK_RETURN);
    EXPECT_TRUE(ended);
    EXPECT_EQ(result, IDOK) << "Enter still confirms";
}

TEST_F(DialogTest, DamagedTemplatesAreRefusedWithoutHarm) {
    // Resources of known sizes, so the readers must stay within each.
    static const uint8_t cut[] = {0xFF, 0xFF};
    static const uint8_t shortEx[] = {0x01, 0x00, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x10, 0x05, 0x00};
    static const uint8_t junk[40] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                     0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    static const uint8_t menuJunk[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x41, 0x00};
    static const uint8_t barJunk[] = {110, 0, 40, 0, 0xFE, 0xFF};
    static const device::ResourceEntry entries[] = {
        {5, 1, cut, sizeof cut},
        {5, 2, shortEx, sizeof shortEx},
        {5, 3, junk, sizeof junk},
        {4, 4, menuJunk, sizeof menuJunk},
        {10, 5, barJunk, sizeof barJunk},
    };
    static const device::ResourceTable table{entries, 5};
    OnDevice([] { device::OverrideModuleResources(&table); });
    for (int id : {1, 2, 3})
        EXPECT_EQ(OnDevice([&] { return DialogBoxParamW(nullptr, MAKEINTRESOURCEW(id), nullptr, RecordingDialogProc, 0); }), -1)
            << "template " << id;
    EXPECT_EQ(recorder.Count(WM_INITDIALOG), 0);
    EXPECT_EQ(OnDevice([] { return DialogBoxParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, RecordingDialogProc, 0); }), -1)
        << "a missing template";
    EXPECT_EQ(OnDevice([] { return LoadMenuW(nullptr, MAKEINTRESOURCEW(4)); }), nullptr) << "a menu cut short";
    TestWindow owner;
    Make(owner, WS_VISIBLE);
    EXPECT_FALSE(OnDevice([&] {
        SHMENUBARINFO info{};
        info.cbSize = sizeof info;
        info.hwndParent = owner.hwnd;
        info.nToolBarId = 5;
        return SHCreateMenuBar(&info);
    })) << "menu-bar data shorter than the buttons it counts";
    OnDevice([] { device::OverrideModuleResources(nullptr); });
}

}  // namespace
