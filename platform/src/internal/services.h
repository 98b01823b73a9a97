// Start-up of the device's services, for the hosts.
#pragma once

namespace device {

// Makes this process the program's one running copy, or connects it to the copy that runs
// already so that FindWindowW, SendMessageW, GetForegroundWindow, GetParent and
// SetForegroundWindow reach that copy's windows. Call once, early in main, before WinMain and
// on the thread that will run the message loop (or before that thread starts): the first
// copy serves the other copies' requests from the loop. Safe to call more than once.
void StartInstanceService();

// True when a copy runs already but did not answer this one within the wait (the message is
// printed): this copy starts no window of its own and ends with status 1.
bool RunningCopyIsSilent();

// True while this copy waits for the running copy to handle a message it sent, such as the
// Choose Article it handed over: it owns nothing to save then, so a signal to stop ends it
// at once. Safe in a signal handler.
bool WaitingForRunningCopy();

// Whether the clipboard is bridged to the desktop's (when a display can be opened). The
// headless host turns it off, so that programs run side by side by tests on one display do
// not share one clipboard. Takes effect before the clipboard is first used.
void SetDesktopClipboardEnabled(bool enabled);

}  // namespace device
