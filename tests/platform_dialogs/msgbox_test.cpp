// Message boxes: their buttons and answers, keys, the default caption, placement, the icon,
// and a box over a modal dialog over the main window.
#include "dialog_fixture.h"

namespace {

// A message box blocks its caller until it is answered, yet the test has to go on and press its
// buttons. Show therefore starts the box and comes back while it is open, and answer holds the
// result only once boxEnded is true.
class MessageBoxTest : public DialogTest {
protected:
    void Show(HWND owner, const char16_t* text, const char16_t* caption, UINT type) {
        boxEnded = false;
        // The capture is by value because this function may have returned while MessageBoxW is
        // still waiting inside the lambda.
        session.Run([=] {
            answer = MessageBoxW(owner, reinterpret_cast<LPCWSTR>(text), reinterpret_cast<LPCWSTR>(caption), type);
            boxEnded = true;
        });
    }
    // The box is found as the active window, so this gives the box only while one is open. After
    // it closes the same call gives the window that became active, which the tests use to check
    // the return to the dialog.
    HWND Box() {
        return OnDevice([] { return GetActiveWindow(); });
    }
    HWND Button(int id) {
        HWND box = Box();
        return OnDevice([&] { return GetDlgItem(box, id); });
    }
    int answer = -1;
    bool boxEnded = false;
};

TEST_F(MessageBoxTest, YesNoCancelOverAModalDialogOverTheMainWindow) {
    TestWindow main;
    Make(main, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, 0, u"Main");
    std::vector<int> answers;
    // The box is opened from inside the dialog's own WM_COMMAND, so that message is not finished
    // until the box is answered.
    recorder.answer = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> std::optional<INT_PTR> {
        if (message == WM_COMMAND && LOWORD(wParam) == IDC_OWNER) {
            answers.push_back(MessageBoxW(dialog, u"Remove Bookmark?\n\nCancel - Don't ask again", u"Bookmark", MB_YESNOCANCEL));
            return TRUE;
        }
        return std::nullopt;
    };
    Open(IDD_EVERY, main.hwnd);
    // The actions are functions because the buttons they look for do not exist yet when the table
    // is built. Each runs after its box has opened.
    struct Case {
        int expected;
        std::function<void()> act;
        const char* what;
    } cases[] = {
        {IDNO, [&] { TapOn(Button(IDNO)); }, "a tap on No"},
        {IDYES, [&] { session.Key(VK_RETURN); }, "Enter: the default button, Yes"},
        {IDCANCEL, [&] { session.Key(VK_ESCAPE); }, "Escape: Cancel"},
        {IDNO, [&] { session.Text("n"); }, "the underlined letter"},
        {IDCANCEL, [&] { session.Key(VK_TAB); session.Key(VK_TAB); session.Key(VK_RETURN); }, "Tab to Cancel, then Enter"},
    };
    // All rows use the same open dialog, so each also shows that the box before it left the dialog
    // able to open another.
    for (const Case& c : cases) {
        TapOn(Item(IDC_OWNER));
        HWND box = Box();
        // This has to stop the test: with no box open, the keys below would go to the dialog, and
        // Escape would close it.
        ASSERT_NE(box, Dialog()) << c.what;
        EXPECT_EQ(TextOf(box), u"Bookmark");
        EXPECT_FALSE(OnDevice([&] { return IsWindowEnabled(Dialog()); })) << "the dialog under the box is disabled";
        EXPECT_FALSE(OnDevice([&] { return IsWindowEnabled(main.hwnd); })) << "and so is the main window under it";
        ASSERT_NE(recorder.Last(WM_ACTIVATE), nullptr);
        EXPECT_EQ(LOWORD(recorder.Last(WM_ACTIVATE)->wParam), WA_INACTIVE) << "the dialog heard it lost the activation";
        c.act();
        EXPECT_NE(LOWORD(recorder.Last(WM_ACTIVATE)->wParam), WA_INACTIVE) << "and that it has it back: " << c.what;
        ASSERT_FALSE(answers.empty()) << c.what;
        EXPECT_EQ(answers.back(), c.expected) << c.what;
        EXPECT_TRUE(OnDevice([&] { return IsWindowEnabled(Dialog()); })) << c.what;
        EXPECT_EQ(Box(), Dialog()) << "the dialog is active again: " << c.what;
        EXPECT_FALSE(ended) << "the dialog stays open: " << c.what;
    }
    // No box is left, so this Escape reaches the dialog itself. Its end is what enables the main
    // window again.
    session.Key(VK_ESCAPE);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(OnDevice([&] { return IsWindowEnabled(main.hwnd); }));
}

TEST_F(MessageBoxTest, DefaultCaptionPlacementAndIcon) {
    TestWindow main;
    Make(main, WS_VISIBLE);
    Show(main.hwnd, u"There is not enough memory, aborting", nullptr, MB_ICONHAND);
    HWND box = Box();
    EXPECT_EQ(TextOf(box), u"Error") << "no caption given";
    const RECT r = ScreenRectOf(box);
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, 240);
    EXPECT_GE(r.top, 26);
    // One pixel of tolerance allows for a box of odd size, which cannot be centred exactly.
    EXPECT_LE(std::abs((r.left + r.right) / 2 - 120), 1) << "centred over its owner";
    EXPECT_LE(std::abs((r.top + r.bottom) / 2 - (26 + 320) / 2), 1);
    // The hand icon is a red disc at the left of the text.
    int red = 0;
    // The square searched is 32 by 32, which is 1024 pixels. Each test adds 0 or 1, and a count
    // above 200 is asked for so that the exact outline and shade of the disc do not matter.
    for (int y = r.top + 28; y < r.top + 60; ++y)
        for (int x = r.left + 9; x < r.left + 41; ++x) {
            const COLORREF c = session.Pixel(x, y);
            red += GetRValue(c) > 150 && GetGValue(c) < 80 && GetBValue(c) < 80;
        }
    EXPECT_GT(red, 200);
    // The one text line fits beside the icon: no wrapping needed.
    session.Key(VK_ESCAPE);
    EXPECT_TRUE(boxEnded);
    EXPECT_EQ(answer, IDOK) << "Escape on a lone OK answers OK";
}

TEST_F(MessageBoxTest, WithoutAnOwnerAndWithAResponder) {
    Show(nullptr, u"Not Found!", u"Tamberlune - 7", MB_OK);
    EXPECT_FALSE(boxEnded);
    TapOn(Button(IDOK));
    EXPECT_TRUE(boxEnded);
    EXPECT_EQ(answer, IDOK);

    std::vector<std::u16string> seen;
    // The responder refers to the local seen, so it is removed at the end of the test, before seen
    // is gone.
    OnDevice([&] {
        device::testing::SetMessageBoxResponder([&](const std::u16string& text, const std::u16string& caption, UINT type) {
            seen.push_back(caption + u": " + text);
            // The low four bits choose the button set, so the icon flags have to be masked off
            // before the comparison.
            return (type & 0x0F) == MB_YESNOCANCEL ? IDNO : IDOK;
        });
    });
    Show(nullptr, u"Remove?", u"Bookmark", MB_YESNOCANCEL);
    EXPECT_TRUE(boxEnded) << "the responder answers at once";
    EXPECT_EQ(answer, IDNO);
    Show(nullptr, u"Resource not found", nullptr, MB_ICONEXCLAMATION);
    // The second call gave no caption, yet the responder received "Error": the default is filled
    // in before the responder is asked.
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"Bookmark: Remove?", u"Error: Resource not found"}));
    OnDevice([] { device::testing::SetMessageBoxResponder(nullptr); });
}

}  // namespace
