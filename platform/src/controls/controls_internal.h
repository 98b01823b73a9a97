// The device's control classes ("Button", "Edit", "Static", "ListBox") and what they share.
//
// Each control keeps its state in a record whose pointer sits in the window's first extra
// bytes; the record is made at WM_NCCREATE and freed at WM_NCDESTROY. Controls talk to their
// parent as documented: WM_COMMAND notifications, WM_CTLCOLOR* for their colours, WM_DRAWITEM
// for owner-drawn buttons. The classes are registered before a dialog creates its controls
// (RegisterControlClasses is idempotent), so a program can also create them by name.
#pragma once

#include "device/controls.h"
#include "device/gdi.h"
#include "device/user.h"

namespace device::controls {

void RegisterControlClasses();

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

template <typename T>
T* StateOf(HWND window) {
    return reinterpret_cast<T*>(GetWindowLongPtrW(window, 0));
}
template <typename T>
void SetState(HWND window, T* state) {
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(state));
}

// WM_COMMAND to the parent with the control's id and a notification code.
void Notify(HWND control, WORD code);

// Asks the parent for the control's colours (WM_CTLCOLORSTATIC, ...): sets the DC's text and
// background colours and returns the brush to fill with. White and black when the parent
// does not answer.
HBRUSH ControlColours(HWND control, HDC dc, UINT message);

}  // namespace device::controls
