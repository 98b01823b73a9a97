// One running copy per user, through a Unix socket in a folder only the user can enter.
//
// The first copy listens; its socket is a loop source, so requests are answered on the
// user-interface thread, between messages, inside modal loops too. Every later copy connects
// to it and fills the remote-window table with calls that travel over the socket, so the
// window functions reach the first copy's windows. Both ends check that the other runs as the
// same user. A socket left by a copy that crashed refuses connections; it is then removed and
// replaced, under a lock so that two copies starting together cannot both take over.
//
// Other programs of the same user may reach the socket too. A connection that has not said
// something whole within a short time is dropped, and when every place is taken the one quiet
// the longest makes room, so that idle or half-spoken connections cannot keep a later copy
// out. A later copy that reaches a listener but gets no answer within its wait says so and
// does not start a second window.
#include "internal/services.h"

#include "device/user.h"
#include "internal/loop.h"
#include "internal/remote.h"
#include "services/instance.h"
#include "services/instance_protocol.h"
#include "services/text.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace device::services {
namespace {

using namespace instance;

constexpr int QueryTimeoutMs = 5000;  // SendMessageW waits as long as the other copy takes
constexpr size_t MaxConnections = 16;
constexpr uint64_t QuietTimeoutMs = 2000;  // to say something whole, from the connection or the last answer
constexpr long SweepEveryMs = 500;
constexpr uintptr_t FirstRemoteHandle = 0x7E000000;
constexpr uint64_t UnansweredToken = ~0ull;  // a running copy that does not answer

struct Connection {
    int fd = -1;
    LoopSourceId source = 0;
    std::string input;
    uint64_t since = 0;      // when it connected or was last answered
    bool answering = false;  // its request is being handled, perhaps in a modal loop
};

struct Service {
    bool started = false;
    InstanceRole role = InstanceRole::None;
    uid_t expectedUid = geteuid();
    std::string socketPath;

    // First copy.
    int listenFd = -1;
    LoopSourceId listenSource = 0;
    ino_t socketInode = 0;
    std::map<int, Connection> connections;  // by id
    int nextConnection = 1;
    bool reportedStranger = false;
    int sweepFd = -1;  // a timer while there are connections
    LoopSourceId sweepSource = 0;

    // Later copies.
    int serverFd = -1;
    bool silent = false;  // the running copy did not answer: nothing is asked of it again
    std::map<uint64_t, uintptr_t> handleOfToken;
    std::map<uintptr_t, uint64_t> tokenOfHandle;
    uintptr_t nextHandle = FirstRemoteHandle;
};

Service& S() {
    static Service* service = new Service;  // used by the exit handler, so never destroyed
    return *service;
}

uint64_t NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

uid_t PeerUid(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return static_cast<uid_t>(-1);
    return credentials.uid;
}

bool SocketAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string FolderPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/tamberlune";
    return "/tmp/tamberlune-" + std::to_string(geteuid());
}

// Creates the folder or checks the one there: ours, a real folder, closed to everyone else.
bool PrivateFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "tamberlune: cannot create %s (%s); running without the single-copy check\n",
                     folder.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        std::fprintf(stderr,
                     "tamberlune: %s is not a folder of this user's own (or is a link); running without the "
                     "single-copy check\n",
                     folder.c_str());
        return false;
    }
    if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The first copy

bool SendAll(int fd, const std::string& data, bool wait) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void ArmSweep(bool on) {
    Service& s = S();
    if (s.sweepFd < 0) return;
    itimerspec every{};
    if (on) every.it_interval.tv_nsec = every.it_value.tv_nsec = SweepEveryMs * 1000000;
    timerfd_settime(s.sweepFd, 0, &every, nullptr);
}

void CloseConnection(int id) {
    Service& s = S();
    auto it = s.connections.find(id);
    if (it == s.connections.end()) return;
    if (it->second.source) RemoveLoopSource(it->second.source);
    close(it->second.fd);
    s.connections.erase(it);
    if (s.connections.empty()) ArmSweep(false);
}

bool HasInput(int fd) {
    char byte;
    return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// Drops the connections that have been quiet too long; one whose words are arriving just now
// is left to the handler that reads them.
void Sweep() {
    Service& s = S();
    uint64_t expirations;
    while (read(s.sweepFd, &expirations, sizeof expirations) > 0) {
    }
    const uint64_t now = NowMs();
    std::vector<int> quiet;
    for (const auto& [id, c] : s.connections)
        if (!c.answering && now - c.since >= QuietTimeoutMs && !HasInput(c.fd)) quiet.push_back(id);
    for (int id : quiet) CloseConnection(id);
}

// Closes the connection quiet the longest, to make room; false when all are being answered.
bool MakeRoom() {
    Service& s = S();
    int oldest = 0;
    uint64_t since = ~0ull;
    for (const auto& [id, c] : s.connections) {
        if (!c.answering && c.since < since) {
            oldest = id;
            since = c.since;
        }
    }
    if (!oldest) return false;
    CloseConnection(oldest);
    return true;
}

int64_t TokenOf(HWND window) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(window)); }
HWND WindowOf(uint64_t token) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(token)); }

Reply Answer(const Request& request) {
    Reply reply;
    reply.kind = request.kind;
    switch (request.kind) {
        case Kind::Find:
            reply.value = TokenOf(FindWindowW(request.hasClass ? request.className.c_str() : nullptr,
                                              request.hasTitle ? request.title.c_str() : nullptr));
            break;
        case Kind::Foreground:
            reply.value = TokenOf(GetForegroundWindow());
            break;
        case Kind::Parent:
            if (IsWindow(WindowOf(request.token)))
                reply.value = TokenOf(GetParent(WindowOf(request.token)));
            else
                reply.status = Status::Refused;
            break;
        case Kind::Send:
            if (IsWindow(WindowOf(request.token)) && IsPlainValueMessage(request.message, request.lParam))
                reply.value = SendMessageW(WindowOf(request.token), request.message,
                                           static_cast<WPARAM>(request.wParam), static_cast<LPARAM>(request.lParam));
            else
                reply.status = Status::Refused;
            break;
        case Kind::SetForeground:
            if (IsWindow(WindowOf(request.token)))
                reply.value = SetForegroundWindow(WindowOf(request.token)) ? 1 : 0;
            else
                reply.status = Status::Refused;
            break;
    }
    return reply;
}

void OnConnectionReadable(int id);

void Watch(int id) {
    Service& s = S();
    auto it = s.connections.find(id);
    if (it != s.connections.end() && !it->second.source)
        it->second.source = AddLoopSource(it->second.fd, [id] { OnConnectionReadable(id); });
}

void OnConnectionReadable(int id) {
    Service& s = S();
    auto it = s.connections.find(id);
    if (it == s.connections.end()) return;
    Connection& c = it->second;
    char buffer[MaxFrameBytes];
    for (;;) {
        const ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            c.input.append(buffer, static_cast<size_t>(n));
            if (c.input.size() > 2 * MaxFrameBytes) break;  // more than one request in flight: judged below
            continue;
        }
        if (n == 0) {
            CloseConnection(id);
            return;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        CloseConnection(id);
        return;
    }
    for (;;) {
        it = s.connections.find(id);
        if (it == s.connections.end()) return;
        std::string body;
        const FrameState state = TakeFrame(it->second.input, &body);
        if (state == FrameState::NeedMore) {
            if (it->second.input.size() > 2 * MaxFrameBytes) CloseConnection(id);
            return;
        }
        if (state == FrameState::Bad) {
            Reply reply;
            reply.status = Status::Malformed;
            SendAll(it->second.fd, EncodeReply(reply), false);
            CloseConnection(id);
            return;
        }
        Request request;
        const Status status = DecodeRequest(body, &request);
        if (status != Status::Ok) {
            Reply reply;
            reply.kind = request.kind;
            reply.status = status;
            SendAll(it->second.fd, EncodeReply(reply), false);
            CloseConnection(id);
            return;
        }
        // The window procedure may run a modal loop; this connection stays quiet meanwhile,
        // while every other one is served.
        RemoveLoopSource(it->second.source);
        it->second.source = 0;
        it->second.answering = true;
        const Reply reply = Answer(request);
        it = s.connections.find(id);
        if (it == s.connections.end()) return;
        it->second.answering = false;
        it->second.since = NowMs();
        if (!SendAll(it->second.fd, EncodeReply(reply), false)) {
            CloseConnection(id);
            return;
        }
        Watch(id);
    }
}

void OnListenReadable() {
    Service& s = S();
    for (;;) {
        const int fd = accept4(s.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        const uid_t uid = PeerUid(fd);
        if (uid != s.expectedUid) {
            if (!s.reportedStranger) {
                s.reportedStranger = true;
                std::fprintf(stderr, "tamberlune: refused a single-copy connection from user id %ld\n",
                             static_cast<long>(static_cast<int>(uid)));
            }
            close(fd);
            continue;
        }
        if (s.connections.size() >= MaxConnections && !MakeRoom()) {
            close(fd);
            continue;
        }
        const int id = s.nextConnection++;
        s.connections[id].fd = fd;
        s.connections[id].since = NowMs();
        Watch(id);
        ArmSweep(true);
    }
}

void RemoveOwnSocket() {
    Service& s = S();
    if (s.role != InstanceRole::First) return;
    struct stat st;
    if (lstat(s.socketPath.c_str(), &st) == 0 && st.st_ino == s.socketInode) unlink(s.socketPath.c_str());
}

bool Listen(const sockaddr_un& address) {
    Service& s = S();
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return false;
    }
    struct stat st;
    if (lstat(s.socketPath.c_str(), &st) == 0) s.socketInode = st.st_ino;
    s.listenFd = fd;
    s.role = InstanceRole::First;
    s.listenSource = AddLoopSource(fd, [] { OnListenReadable(); });
    s.sweepFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (s.sweepFd >= 0) s.sweepSource = AddLoopSource(s.sweepFd, [] { Sweep(); });
    std::atexit(RemoveOwnSocket);
    return true;
}

// ---------------------------------------------------------------------------------------------
// A later copy

int Connect(const sockaddr_un& address, int* error) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *error = errno;
        close(fd);
        return -1;
    }
    return fd;
}

// Connects to the first copy, making sure it runs as this user.
int ConnectToFirst(int* error) {
    Service& s = S();
    sockaddr_un address;
    if (!SocketAddress(s.socketPath, &address)) {
        *error = ENAMETOOLONG;
        return -1;
    }
    const int fd = Connect(address, error);
    if (fd < 0) return -1;
    if (PeerUid(fd) != s.expectedUid) {
        close(fd);
        *error = EACCES;
        return -1;
    }
    return fd;
}

void Disconnect() {
    Service& s = S();
    if (s.serverFd >= 0) close(s.serverFd);
    s.serverFd = -1;
}

enum class Heard { Reply, Closed, Nothing, Garbled };

// The reply to a request; Closed when the connection ends before any of it arrives, Nothing
// when nothing whole arrives in time.
Heard ReceiveReply(int fd, Kind kind, int timeoutMs, Reply* reply) {
    std::string input;
    const uint64_t start = NowMs();
    for (;;) {
        std::string body;
        const FrameState state = TakeFrame(input, &body);
        if (state == FrameState::Bad) return Heard::Garbled;
        if (state == FrameState::Complete) return DecodeReply(body, kind, reply) && input.empty() ? Heard::Reply : Heard::Garbled;
        int wait = -1;
        if (timeoutMs >= 0) {
            const uint64_t elapsed = NowMs() - start;
            if (elapsed >= static_cast<uint64_t>(timeoutMs)) return Heard::Nothing;
            wait = static_cast<int>(static_cast<uint64_t>(timeoutMs) - elapsed);
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Heard::Garbled;
        if (ready == 0) return Heard::Nothing;
        char buffer[256];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return input.empty() && (n == 0 || errno == ECONNRESET) ? Heard::Closed : Heard::Garbled;
        input.append(buffer, static_cast<size_t>(n));
    }
}

void ReportSilent() {
    Service& s = S();
    if (s.silent) return;
    s.silent = true;
    std::fprintf(stderr,
                 "tamberlune: the running copy does not answer (at %s); not starting another one. End it, or "
                 "remove the socket if no copy runs\n",
                 s.socketPath.c_str());
}

// One request and its reply. A connection the first copy dropped while it was quiet is made
// anew, once; the first copy reads nothing of a connection it drops, so asking again is safe.
// A first copy that listens but does not answer is not asked again.
bool Exchange(const Request& request, int timeoutMs, Reply* reply) {
    Service& s = S();
    if (s.silent) return false;
    const std::string frame = EncodeRequest(request);
    if (frame.empty()) return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (s.serverFd < 0) {
            int error = 0;
            s.serverFd = ConnectToFirst(&error);
            if (s.serverFd < 0) return false;  // it has ended
        }
        if (!SendAll(s.serverFd, frame, true)) {
            Disconnect();
            continue;
        }
        const Heard heard = ReceiveReply(s.serverFd, request.kind, timeoutMs, reply);
        if (heard == Heard::Reply) return reply->status == Status::Ok;
        Disconnect();
        if (heard == Heard::Closed) continue;
        if (heard == Heard::Nothing) ReportSilent();
        return false;
    }
    ReportSilent();  // turned away twice
    return false;
}

HWND HandleFor(int64_t value) {
    Service& s = S();
    const auto token = static_cast<uint64_t>(value);
    if (!token) return nullptr;
    auto it = s.handleOfToken.find(token);
    if (it != s.handleOfToken.end()) return reinterpret_cast<HWND>(it->second);
    const uintptr_t handle = s.nextHandle;
    s.nextHandle += 4;
    s.handleOfToken[token] = handle;
    s.tokenOfHandle[handle] = token;
    return reinterpret_cast<HWND>(handle);
}

bool TokenFor(HWND window, uint64_t* token) {
    Service& s = S();
    auto it = s.tokenOfHandle.find(reinterpret_cast<uintptr_t>(window));
    if (it == s.tokenOfHandle.end()) return false;
    *token = it->second;
    return true;
}

HWND RemoteFind(LPCWSTR className, LPCWSTR title) {
    if (className && IS_INTRESOURCE(className)) return nullptr;  // an atom means nothing in another process
    Request request;
    request.kind = Kind::Find;
    if (className) {
        const size_t n = BoundedLength(className, MaxNameUnits + 1);
        if (n > MaxNameUnits) return nullptr;
        request.hasClass = true;
        request.className.assign(className, n);
    }
    if (title) {
        const size_t n = BoundedLength(title, MaxNameUnits + 1);
        if (n > MaxNameUnits) return nullptr;
        request.hasTitle = true;
        request.title.assign(title, n);
    }
    Reply reply;
    if (Exchange(request, QueryTimeoutMs, &reply)) return HandleFor(reply.value);
    // Taken as running, so that the program hands over to it rather than start a window.
    return S().silent ? HandleFor(static_cast<int64_t>(UnansweredToken)) : nullptr;
}

bool RemoteOwns(HWND window) {
    uint64_t token;
    return TokenFor(window, &token);
}

HWND RemoteForeground() {
    Request request;
    request.kind = Kind::Foreground;
    Reply reply;
    return Exchange(request, QueryTimeoutMs, &reply) ? HandleFor(reply.value) : nullptr;
}

HWND RemoteParent(HWND window) {
    Request request;
    request.kind = Kind::Parent;
    if (!TokenFor(window, &request.token)) return nullptr;
    Reply reply;
    return Exchange(request, QueryTimeoutMs, &reply) ? HandleFor(reply.value) : nullptr;
}

// Read by the hosts' signal handler.
std::atomic<bool> waitingForRunningCopy{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");

LRESULT RemoteSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Request request;
    request.kind = Kind::Send;
    if (!TokenFor(window, &request.token) || !IsPlainValueMessage(message, lParam)) return 0;
    request.message = message;
    request.wParam = wParam;
    request.lParam = lParam;
    Reply reply;
    waitingForRunningCopy = true;
    const bool answered = Exchange(request, -1, &reply);
    waitingForRunningCopy = false;
    return answered ? static_cast<LRESULT>(reply.value) : 0;
}

BOOL RemoteSetForeground(HWND window) {
    Request request;
    request.kind = Kind::SetForeground;
    if (!TokenFor(window, &request.token)) return FALSE;
    Reply reply;
    return Exchange(request, QueryTimeoutMs, &reply) && reply.value ? TRUE : FALSE;
}

const RemoteWindowOps remoteOps = {RemoteFind, RemoteOwns, RemoteForeground, RemoteParent, RemoteSend,
                                   RemoteSetForeground};

// Holds the start-up lock beside the socket while a copy decides what it is.
class StartLock {
public:
    explicit StartLock(const std::string& path) {
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~StartLock() {
        if (fd_ >= 0) close(fd_);
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Becomes the first copy, or connects to the one there is, deciding under the start-up lock;
// true for a later copy.
bool TakeRole(const std::string& folder, const sockaddr_un& address) {
    Service& s = S();
    StartLock lock(folder + "/instance.lock");
    if (!lock.Held()) return false;
    int error = 0;
    const int fd = ConnectToFirst(&error);
    if (fd >= 0) {
        s.serverFd = fd;
        s.role = InstanceRole::Second;
        SetRemoteWindowOps(&remoteOps);
        return true;
    }
    if (error == ECONNREFUSED) {
        // Nobody listens: a copy that crashed left its socket behind.
        struct stat st;
        if (lstat(s.socketPath.c_str(), &st) == 0 && st.st_uid == geteuid()) unlink(s.socketPath.c_str());
    } else if (error != ENOENT) {
        std::fprintf(stderr, "tamberlune: cannot reach the running copy at %s (%s); running without the check\n",
                     s.socketPath.c_str(), std::strerror(error));
        return false;
    }
    if (!Listen(address))
        std::fprintf(stderr, "tamberlune: cannot listen at %s (%s); running without the single-copy check\n",
                     s.socketPath.c_str(), std::strerror(errno));
    return false;
}

}  // namespace

InstanceRole CurrentInstanceRole() { return S().role; }

std::string InstanceSocketPath() { return FolderPath() + "/instance.sock"; }

void SetExpectedPeerUidForTesting(uid_t uid) { S().expectedUid = uid; }

}  // namespace device::services

namespace device {

using namespace device::services;

bool WaitingForRunningCopy() { return waitingForRunningCopy.load(); }

void StartInstanceService() {
    Service& s = S();
    if (s.started) return;
    s.started = true;
    const std::string folder = FolderPath();
    if (!PrivateFolder(folder)) return;
    s.socketPath = folder + "/instance.sock";
    sockaddr_un address;
    if (!SocketAddress(s.socketPath, &address)) {
        std::fprintf(stderr, "tamberlune: the single-copy socket path %s is too long; running without the check\n",
                     s.socketPath.c_str());
        return;
    }
    if (!TakeRole(folder, address)) return;
    // A later copy asks something at once, out of the start-up lock: a listener that does not
    // answer is found out before anything starts.
    Request hello;
    hello.kind = Kind::Foreground;
    Reply reply;
    Exchange(hello, QueryTimeoutMs, &reply);
}

bool RunningCopyIsSilent() { return S().silent; }

}  // namespace device
