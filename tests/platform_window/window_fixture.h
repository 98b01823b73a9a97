// Windows made in tests: each records the messages it gets and can answer any of them.
#pragma once

#include "device/gdi.h"
#include "device/host.h"
#include "device/user.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

// The messages a window procedure was given, in order.
struct MessageLog {
    std::vector<MSG> log;

    int Count(UINT message) const {
        int n = 0;
        for (const MSG& m : log) n += m.message == message;
        return n;
    }
    const MSG* Last(UINT message) const {
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->message == message) return &*it;
        return nullptr;
    }
};

struct TestWindow : MessageLog {
    // Answers a message, or leaves it (nullopt) to the default: painting the fill colour,
    // then DefWindowProcW.
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> answer;
    COLORREF fill = RGB(255, 255, 255);
    HWND hwnd = nullptr;

    std::vector<UINT> Messages() const {
        std::vector<UINT> out;
        for (const MSG& m : log) out.push_back(m.message);
        return out;
    }
};

inline LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* w = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    if (!w) return DefWindowProcW(hwnd, message, wParam, lParam);
    w->hwnd = hwnd;
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    w->log.push_back(m);
    if (w->answer) {
        if (std::optional<LRESULT> r = w->answer(hwnd, message, wParam, lParam)) return *r;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        HBRUSH brush = CreateSolidBrush(w->fill);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline const WCHAR* TestClass() {
    WNDCLASSW wc{};
    if (!GetClassInfoW(nullptr, u"TestWindow", &wc)) {
        wc.lpfnWndProc = TestWindowProc;
        wc.lpszClassName = u"TestWindow";
        RegisterClassW(&wc);
    }
    return u"TestWindow";
}

inline HWND CreateTestWindow(TestWindow& w, DWORD style, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT,
                             int width = CW_USEDEFAULT, int height = CW_USEDEFAULT, HWND parent = nullptr,
                             DWORD exStyle = 0, const WCHAR* title = u"", int id = 0) {
    w.hwnd = CreateWindowExW(exStyle, TestClass(), title, style, x, y, width, height, parent,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, &w);
    return w.hwnd;
}

// A session with nothing running but the device: tests make their windows through Run.
class DeviceTest : public ::testing::Test {
protected:
    explicit DeviceTest(device::DeviceOptions options = device::DeviceOptions()) : session(options) {}
    HWND Make(TestWindow& w, DWORD style, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int width = CW_USEDEFAULT,
              int height = CW_USEDEFAULT, HWND parent = nullptr, DWORD exStyle = 0, const WCHAR* title = u"",
              int id = 0) {
        HWND h = nullptr;
        session.Run([&] { h = CreateTestWindow(w, style, x, y, width, height, parent, exStyle, title, id); });
        return h;
    }
    template <typename F>
    auto OnDevice(F f) -> decltype(f()) {
        using R = decltype(f());
        if constexpr (std::is_void_v<R>) {
            session.Run(f);
        } else {
            R result{};
            session.Run([&] { result = f(); });
            return result;
        }
    }
    device::HeadlessSession session;
};
