// A program for the desktop host's X error tests. It opens an X connection of its own and sends
// a message to a window that is already gone, as SDL and the clipboard bridge may do. With
// "during" the error comes back at once, while the program runs: it must run on until its timer
// ends it, which writes "ran on". With "after" the message goes at that timer and its error is
// read only when the connection closes, after the host has shut SDL down. Exit status 7.
#include "device/user.h"
#include "host/host_main.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <string>

namespace {

Display* other = nullptr;
bool late = false;

void SendToAWindowThatIsGone() {
    const Window gone = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(other, gone);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = gone;
    event.xclient.message_type = XInternAtom(other, "TAMBERLUNE_TEST", False);
    event.xclient.format = 8;
    XSendEvent(other, gone, False, NoEventMask, &event);
}

LRESULT CALLBACK ProgramProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            KillTimer(window, 1);
            if (late) {
                SendToAWindowThatIsGone();
                XFlush(other);
            }
            std::puts("ran on");
            std::fflush(stdout);
            DestroyWindow(window);
            return 0;
        case WM_DESTROY: PostQuitMessage(7); return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int show) {
    late = std::u16string(commandLine) == u"after";
    other = XOpenDisplay(nullptr);
    if (!other) return 3;
    WNDCLASSW wc{};
    wc.lpfnWndProc = ProgramProc;
    wc.hInstance = instance;
    wc.lpszClassName = u"XErrors";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, u"XErrors", u"X Errors", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, show);
    SetTimer(window, 1, 300, nullptr);
    if (!late) {
        SendToAWindowThatIsGone();
        XSync(other, False);
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

int main(int argc, char** argv) {
    const int status = device::HostMain(argc, argv, WinMain, "test");
    if (other) XCloseDisplay(other);  // reads what the server still had to say
    return status;
}
