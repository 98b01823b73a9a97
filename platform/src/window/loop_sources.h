// How the hosts' idle wait takes in the loop sources of internal/loop.h.
#pragma once

#include <poll.h>

#include <vector>

namespace device {

void AppendLoopSourceFds(std::vector<pollfd>& fds);
void DispatchLoopSources(const std::vector<pollfd>& fds);  // runs the handlers of the ready ones

}  // namespace device
