// A session for the dialog tests: modal dialogs opened from the test, their procedure's
// messages recorded, controls found and tapped in screen coordinates.
#pragma once

#include "window_fixture.h"

#include "device.h"
#include "device/testing.h"
#include "test_ids.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a test dialog's procedure saw, and how it answers.
struct DialogRecorder : MessageLog {
    HWND dialog = nullptr;
    // Answers a message, or leaves it (nullopt) to the default procedure answer below.
    std::function<std::optional<INT_PTR>(HWND, UINT, WPARAM, LPARAM)> answer;
    INT_PTR initResult = TRUE;

    std::vector<WORD> Commands() const {
        std::vector<WORD> out;
        for (const MSG& m : log)
            if (m.message == WM_COMMAND) out.push_back(LOWORD(m.wParam));
        return out;
    }
};

inline DialogRecorder*& CurrentRecorder() {
    static DialogRecorder* recorder = nullptr;
    return recorder;
}

// Records every message; ends the dialog on IDOK and IDCANCEL with that id.
inline INT_PTR CALLBACK RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogRecorder* r = CurrentRecorder();
    if (!r) return FALSE;
    r->dialog = dialog;
    MSG m{};
    m.hwnd = dialog;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    r->log.push_back(m);
    if (r->answer) {
        if (std::optional<INT_PTR> a = r->answer(dialog, message, wParam, lParam)) return *a;
    }
    switch (message) {
        case WM_INITDIALOG: return r->initResult;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

class DialogTest : public DeviceTest {
public:
    explicit DialogTest(device::DeviceOptions options = device::DeviceOptions()) : DeviceTest(options) {
        CurrentRecorder() = &recorder;
    }
    // Whatever dialog, message box or menu is still open ends here, while the recorder its
    // procedure reports to still exists.
    ~DialogTest() override {
        session.Run([] { PostQuitMessage(0); });
        session.RunUntilIdle();
        CurrentRecorder() = nullptr;
    }

    // Opens a dialog resource modally; returns once its loop is idle. `result` is set when
    // it ends (into a record that outlives the test, should the dialog end only when the
    // session is torn down).
    void Open(int id, HWND owner = nullptr, LPARAM param = 0) {
        ended = false;
        std::shared_ptr<Outcome> out = outcome;
        session.Run([out, id, owner, param] {
            out->result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), owner, RecordingDialogProc, param);
            out->ended = true;
        });
    }

    HWND Dialog() const { return recorder.dialog; }
    HWND Item(int id) {
        return OnDevice([&] { return GetDlgItem(recorder.dialog, id); });
    }
    RECT ScreenRectOf(HWND window) {
        RECT r{};
        OnDevice([&] { GetWindowRect(window, &r); });
        return r;
    }
    POINT ClientToScreenOf(HWND window, int x, int y) {
        POINT p{x, y};
        OnDevice([&] { ClientToScreen(window, &p); });
        return p;
    }
    // A tap in the middle of a window, or at a point of its client area.
    void TapOn(HWND window) {
        const RECT r = ScreenRectOf(window);
        session.Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void TapAt(HWND window, int x, int y) {
        const POINT p = ClientToScreenOf(window, x, y);
        session.Tap(p.x, p.y);
    }
    LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return OnDevice([&] { return SendMessageW(window, message, wParam, lParam); });
    }
    std::u16string TextOf(HWND window) {
        return OnDevice([&] {
            WCHAR buffer[512] = {};
            const int n = GetWindowTextW(window, buffer, 512);
            return std::u16string(buffer, buffer + n);
        });
    }
    HWND Focus() {
        return OnDevice([] { return GetFocus(); });
    }

    struct Outcome {
        INT_PTR result = -100;
        bool ended = false;
    };
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    DialogRecorder recorder;
    INT_PTR& result = outcome->result;
    bool& ended = outcome->ended;
};

inline bool SameRect(const RECT& r, LONG l, LONG t, LONG rr, LONG b) {
    return r.left == l && r.top == t && r.right == rr && r.bottom == b;
}

inline bool Dark(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 110; }
