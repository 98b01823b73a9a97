// Opening an address in the desktop's browser.
//
// Only web addresses are handed on, and only as one argument to xdg-open started without a
// shell, so nothing in an address (quotes, spaces, "$(...)") is ever interpreted. xdg-open
// that finds no browser says so at once with its exit status, while one that found a browser
// may run as long as the browser does: so the call waits for the status a short while only,
// and after that takes the address as handed over. A thread of its own then waits for the
// child, so no finished child is left behind.
#include "device/msgbox.h"
#include "device/shell.h"

#include "services/text.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>

extern char** environ;

namespace device::services {
namespace {

constexpr size_t MaxAddressUnits = 8192;
// How long xdg-open may take to fail; it fails within a fraction of this when nothing can
// open the address.
constexpr auto VerdictWait = std::chrono::milliseconds(1500);

enum class Started { Handed, NotFound, Failed };

bool IsOpenVerb(LPCWSTR verb) {
    if (!verb) return false;
    const std::u16string given(verb, BoundedLength(verb, 5));
    return EqualsFoldedAscii(given, u"open");
}

bool StartsWithFolded(const std::u16string& text, const std::u16string& prefix) {
    return text.size() >= prefix.size() && EqualsFoldedAscii(text.substr(0, prefix.size()), prefix);
}

// An http or https address with something after the scheme, no control characters and
// well-formed UTF-16; its UTF-8 in *out.
bool WebAddress(LPCWSTR file, std::string* out) {
    if (!file) return false;
    const size_t length = BoundedLength(file, MaxAddressUnits + 1);
    if (length > MaxAddressUnits) return false;
    const std::u16string address(file, length);
    size_t scheme;
    if (StartsWithFolded(address, u"http://")) {
        scheme = 7;
    } else if (StartsWithFolded(address, u"https://")) {
        scheme = 8;
    } else {
        return false;
    }
    if (address.size() == scheme) return false;
    for (char16_t c : address)
        if (c < 0x20 || c == 0x7F) return false;
    if (!IsWellFormedUtf16(address.data(), address.size())) return false;
    *out = Utf16ToUtf8(address);
    return true;
}

// Starts xdg-open in a session of its own (the browser it starts outlives us and does not get
// our terminal's signals), with our standard output and error, and input from /dev/null.
Started StartXdgOpen(const std::string& address) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    char program[] = "xdg-open";
    std::string argument = address;
    char* argv[] = {program, &argument[0], nullptr};
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, program, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return Started::NotFound;
    }
    const auto deadline = std::chrono::steady_clock::now() + VerdictWait;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Started::Handed : Started::Failed;
        if (done < 0 && errno != EINTR) return Started::Handed;  // someone else reaped it
        usleep(10000);
    }
    try {
        std::thread([pid] {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child is reaped when the program ends.
    }
    return Started::Handed;
}

BOOL Fail(SHELLEXECUTEINFOW* info, DWORD error, int shellError, LPCWSTR message) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(shellError));
    if (!(info->fMask & SEE_MASK_FLAG_NO_UI)) MessageBoxW(info->hwnd, message, u"Error", MB_OK | MB_ICONERROR);
    SetLastError(error);
    return FALSE;
}

}  // namespace
}  // namespace device::services

using namespace device::services;

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->hProcess = nullptr;
    std::string address;
    if (!IsOpenVerb(info->lpVerb) || !WebAddress(info->lpFile, &address))
        return Fail(info, ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC, u"Only web addresses (http or https) can be opened.");
    switch (StartXdgOpen(address)) {
        case Started::Handed: break;
        case Started::NotFound:
            return Fail(info, ERROR_FILE_NOT_FOUND, SE_ERR_FNF,
                        u"The web browser could not be started: xdg-open was not found.");
        case Started::Failed:
            return Fail(info, ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC,
                        u"No web browser could be opened: xdg-open found nothing to open the address with.");
    }
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(42));
    return TRUE;
}
