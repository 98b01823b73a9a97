// Extra event sources of the message loop.
//
// Services that wait on a file descriptor (the single-copy socket, the X11 clipboard
// connection) register it here; the message loop watches it beside the host's own events
// and calls the handler on the user-interface thread when it becomes readable.
#pragma once

#include <functional>

namespace device {

using LoopSourceId = int;

LoopSourceId AddLoopSource(int fd, std::function<void()> onReadable);
void RemoveLoopSource(LoopSourceId id);

// Runs one round of every registered source that is readable now, without blocking.
// The loop calls it while it waits; a service that must wait for a reply of its own
// (a clipboard owner answering a request) may call it too.
void PollLoopSources(int timeoutMs);

// A descriptor that becomes readable when the program is asked to end (a signal) and stays so
// until the loop has answered. A service that waits for another program outside the loop
// watches it too and gives up its wait, so that the request is answered at once. -1: none.
void SetEndRequestFd(int fd);
int EndRequestFd();

}  // namespace device
