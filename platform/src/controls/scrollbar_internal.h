// The scroll bars of windows (WS_VSCROLL, WS_HSCROLL), drawn and driven in the non-client area
// through the window manager's hooks.
//
// A bar does not move itself: a press on an arrow or a page area, or a thumb drag, sends the
// window WM_VSCROLL (WM_HSCROLL) codes, and the window answers by setting the new position
// with SetScrollInfo, as on the platform. Arrows and page areas repeat while held (a timer);
// every action ends with SB_ENDSCROLL. A range with nothing to scroll shows a disabled bar.
#pragma once

#include "controls/scroll_model.h"
#include "device/user.h"

namespace device::scroll {

// Installs the painting and input hooks; idempotent, called before any bar is used.
void InstallHooks();

// Drawing of one bar, also used where a bar is drawn outside a window frame.
// `disabled`: ESB_DISABLE_LTUP / ESB_DISABLE_RTDN bits.
void Paint(HDC dc, const RECT& rect, bool vertical, const Range& range, int pos, Part pressed, UINT disabled);

// Delays of the auto-repeat, in milliseconds.
constexpr int RepeatDelay = 400;
constexpr int RepeatInterval = 80;

}  // namespace device::scroll
