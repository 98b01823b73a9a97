// File descriptors the message loop watches for the device's services, and the table of
// another running copy's windows.
#include "internal/loop.h"
#include "internal/remote.h"
#include "window/loop_sources.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace device {
namespace {

struct Source {
    LoopSourceId id;
    int fd;
    std::function<void()> onReadable;
};

std::vector<Source>& Sources() {
    static std::vector<Source> sources;
    return sources;
}

LoopSourceId nextId = 1;
const RemoteWindowOps* remoteOps = nullptr;
int endRequestFd = -1;

}  // namespace

LoopSourceId AddLoopSource(int fd, std::function<void()> onReadable) {
    const LoopSourceId id = nextId++;
    Sources().push_back(Source{id, fd, std::move(onReadable)});
    return id;
}

void RemoveLoopSource(LoopSourceId id) {
    auto& sources = Sources();
    sources.erase(std::remove_if(sources.begin(), sources.end(), [id](const Source& s) { return s.id == id; }),
                  sources.end());
}

void AppendLoopSourceFds(std::vector<pollfd>& fds) {
    for (const Source& s : Sources()) fds.push_back(pollfd{s.fd, POLLIN, 0});
}

void DispatchLoopSources(const std::vector<pollfd>& fds) {
    // A handler may add or remove sources: look each ready one up again by its descriptor.
    std::vector<LoopSourceId> ready;
    for (const pollfd& p : fds) {
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        for (const Source& s : Sources())
            if (s.fd == p.fd) ready.push_back(s.id);
    }
    for (LoopSourceId id : ready) {
        auto& sources = Sources();
        auto it = std::find_if(sources.begin(), sources.end(), [id](const Source& s) { return s.id == id; });
        if (it == sources.end()) continue;
        std::function<void()> handler = it->onReadable;  // the source may remove itself
        handler();
    }
}

void PollLoopSources(int timeoutMs) {
    std::vector<pollfd> fds;
    AppendLoopSourceFds(fds);
    if (fds.empty()) return;
    int n;
    do {
        n = poll(fds.data(), fds.size(), timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n > 0) DispatchLoopSources(fds);
}

void SetEndRequestFd(int fd) { endRequestFd = fd; }
int EndRequestFd() { return endRequestFd; }

void SetRemoteWindowOps(const RemoteWindowOps* ops) { remoteOps = ops; }
const RemoteWindowOps* GetRemoteWindowOps() { return remoteOps; }

}  // namespace device
