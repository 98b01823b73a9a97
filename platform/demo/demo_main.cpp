// A small program for the device, shown until the book program's WinMain takes its place: a
// window with a line of Hebrew, as the book will draw it (glyph by glyph, in the order given).
#include "device/gdi.h"
#include "device/user.h"

namespace {

const WCHAR kTitle[] = u"Tamberlune - 7";
// "Hello, reader!", in display order: the device draws the characters left to right as given.
const WCHAR kHebrew[] = u"!\u05D0\u05E8\u05D5\u05E7 ,\u05DA\u05DC \u05DD\u05D5\u05DC\u05E9";
const WCHAR kLatin[] = u"The device is ready.";

void Paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    LOGFONTW face{};
    face.lfHeight = -18;
    face.lfWeight = FW_BOLD;
    face.lfCharSet = HEBREW_CHARSET;
    HFONT font = CreateFontIndirectW(&face);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 51, 153));
    RECT line{client.left, client.top + 40, client.right, client.top + 80};
    DrawTextW(dc, kHebrew, -1, &line, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT below{client.left, client.top + 90, client.right, client.top + 120};
    DrawTextW(dc, kLatin, -1, &below, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    EndPaint(window, &ps);
}

LRESULT CALLBACK DemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: Paint(window); return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_HIBERNATE: DestroyWindow(window); return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand) {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DemoProc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kTitle;
    if (!RegisterClassW(&wc)) return 1;
    HWND window = CreateWindowExW(0, kTitle, kTitle, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
