#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace services_test {
namespace {

void RemoveTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0700);
        for (const std::string& name : ListFolder(path)) RemoveTree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

long NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

}  // namespace

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/services-test-XXXXXX";
    if (!mkdtemp(&pattern[0])) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() { RemoveTree(path_); }

bool ReadWholeFile(const std::string& path, std::string* contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *contents = buffer.str();
    return true;
}

void WriteWholeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

Child::Child(const std::vector<std::string>& argv, bool pipeInput, const std::vector<std::string>& extraEnv) {
    int out[2], in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipeInput && pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (const std::string& extra : extraEnv) {
        const std::string name = extra.substr(0, extra.find('=') + 1);
        env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
                  env.end());
        env.push_back(extra);
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A test stopped by ctest's timeout must not leave its children holding ctest's output open.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], 1);
        if (pipeInput) dup2(in[0], 0);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    out_ = out[0];
    if (pipeInput) {
        close(in[0]);
        in_ = in[1];
    }
}

Child::~Child() {
    if (!reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    if (out_ >= 0) close(out_);
    if (in_ >= 0) close(in_);
}

bool Child::ReadSome(int timeoutMs) {
    if (out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    const int n = poll(&p, 1, timeoutMs);
    if (n <= 0) return n < 0 && errno == EINTR;
    char buffer[65536];
    const ssize_t got = read(out_, buffer, sizeof buffer);
    if (got <= 0) {
        close(out_);
        out_ = -1;
        return false;
    }
    output_.append(buffer, static_cast<size_t>(got));
    return true;
}

bool Child::WaitForOutput(const std::string& text, int timeoutMs) {
    const long deadline = NowMs() + timeoutMs;
    while (output_.find(text) == std::string::npos) {
        const long left = deadline - NowMs();
        if (left <= 0 || out_ < 0) return output_.find(text) != std::string::npos;
        ReadSome(static_cast<int>(left));
    }
    return true;
}

bool Child::WaitForOccurrences(const std::string& text, size_t count, int timeoutMs) {
    const long deadline = NowMs() + timeoutMs;
    auto occurrences = [&] {
        size_t n = 0;
        for (size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + text.size())) ++n;
        return n;
    };
    while (occurrences() < count) {
        const long left = deadline - NowMs();
        if (left <= 0 || out_ < 0) return occurrences() >= count;
        ReadSome(static_cast<int>(left));
    }
    return true;
}

void Child::CloseInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

void Child::Write(const std::string& data) {
    size_t done = 0;
    while (in_ >= 0 && done < data.size()) {
        const ssize_t n = write(in_, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

int Child::Wait() {
    CloseInput();
    while (out_ >= 0) ReadSome(-1);
    if (!reaped_) {
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool Child::Running() {
    if (reaped_) return false;
    const pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) reaped_ = true;
    return !reaped_;
}

void Child::Kill(int signal) {
    if (!reaped_) kill(pid_, signal);
}

int Run(const std::vector<std::string>& argv, std::string* output, const std::vector<std::string>& extraEnv) {
    Child child(argv, false, extraEnv);
    const int status = child.Wait();
    if (output) *output = child.Output();
    return status;
}

}  // namespace services_test
