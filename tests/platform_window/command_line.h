// Runs the built executable and reads back what it wrote.
//
// Each test works in a folder of its own, with its own settings and runtime folders: tests run
// side by side (ctest -j) must neither take each other for a running copy of the program nor
// touch the user's settings.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The folder TestDir last made, "" when it is gone.
inline std::string& MadeTestDir() {
    static std::string path;
    return path;
}

// A test's folder goes when the test ends well; a failed test's stays, to be looked into.
struct RemoveTestDirOfAPass : ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (MadeTestDir().empty() || test.result()->Failed()) return;
        std::error_code ignored;
        std::filesystem::remove_all(MadeTestDir(), ignored);
        MadeTestDir().clear();
    }
};

// This test's folder, made afresh the first time a test asks; paths in it end with no slash.
// Named for the build tree too: another tree's run of the same test on this machine must not
// share its folder, where each would take the other's program for a running copy.
inline std::string TestDir() {
    static const bool removedAfterEachTest =
        (::testing::UnitTest::GetInstance()->listeners().Append(new RemoveTestDirOfAPass), true);
    (void)removedAfterEachTest;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "run";
    char tree[16];
    std::snprintf(tree, sizeof tree, "%08zx",
                  std::hash<std::string>{}(std::filesystem::current_path().string()) & 0xFFFFFFFFu);
    // Short: the program's socket lies under it, and a socket's path has at most 107 bytes.
    const std::filesystem::path root =
        std::filesystem::path(::testing::TempDir()) / ("tl-" + std::string(tree) + "-" + name);
    if (MadeTestDir() != root.string()) {
        MadeTestDir() = root.string();
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "config");
        std::filesystem::create_directories(root / "run");
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }
    return root.string();
}

inline std::string InTestDir(const std::string& name) { return TestDir() + "/" + name; }

inline std::string Isolated() {
    return "env XDG_CONFIG_HOME=" + InTestDir("config") + " XDG_RUNTIME_DIR=" + InTestDir("run");
}

// `prefix` goes before the command: environment settings such as "env -u DISPLAY".
inline Outcome RunTamberlune(const std::string& arguments, const std::string& prefix = "") {
    const std::string out = InTestDir("tamberlune.out"), err = InTestDir("tamberlune.err");
    const std::string command =
        Isolated() + " " + prefix + " timeout 60 " + TAMBERLUNE_EXE + " " + arguments + " >" + out + " 2>" + err;
    Outcome o;
    const int raw = std::system(command.c_str());
    o.status = (raw & 0x7F) == 0 ? (raw >> 8) & 0xFF : -1;  // std::system gives the wait status
    o.out = Slurp(out);
    o.err = Slurp(err);
    return o;
}

// Width and height from a PNG's header; 0, 0 when it is not one.
inline std::pair<int, int> PngSize(const std::string& path) {
    const std::string data = Slurp(path);
    if (data.size() < 24 || data.compare(1, 3, "PNG") != 0) return {0, 0};
    auto be = [&](size_t at) {
        return (static_cast<unsigned char>(data[at]) << 24) | (static_cast<unsigned char>(data[at + 1]) << 16) |
               (static_cast<unsigned char>(data[at + 2]) << 8) | static_cast<unsigned char>(data[at + 3]);
    };
    return {static_cast<int>(be(16)), static_cast<int>(be(20))};
}

inline void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Starts the executable in the background; its process id and, once it ends, its exit status
// appear in the returned file, one a line.
inline std::string StartTamberlune(const std::string& arguments, const std::string& prefix = "",
                                   const std::string& executable = TAMBERLUNE_EXE, const std::string& name = "status") {
    const std::string file = InTestDir(name);
    std::remove(file.c_str());
    // Its output goes to a file: a program left running must not hold the test's own output open,
    // which would keep ctest waiting for it.
    const std::string command = "(" + Isolated() + " " + prefix + " " + executable + " " + arguments + " >" +
                                InTestDir(name + ".out") + " 2>&1 & echo $! > " + file + "; wait $!; echo $? >> " +
                                file + ") </dev/null >/dev/null 2>&1 &";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return file;
}

// The process id and, once it has ended, the exit status StartTamberlune's shell wrote down.
struct Recorded {
    std::string pid, status;
};
inline Recorded RecordedIn(const std::string& file) {
    Recorded r;
    std::istringstream(Slurp(file)) >> r.pid >> r.status;
    return r;
}

// The process id of a program StartTamberlune started, once the shell has written it; "" if it
// never does.
inline std::string ProcessIdOf(const std::string& file) {
    std::string pid;
    for (int i = 0; i < 250 && pid.empty(); ++i) {
        Pause(20);
        pid = RecordedIn(file).pid;
    }
    return pid;
}

// The exit status of a program StartTamberlune started, waiting up to ten seconds for it to
// end; "" if it does not.
inline std::string StatusOf(const std::string& file) {
    std::string status;
    for (int i = 0; i < 500 && status.empty(); ++i) {
        Pause(20);
        status = RecordedIn(file).status;
    }
    return status;
}

// Kills what StartTamberlune started if it still runs when the test ends, however it ends, so
// that no test leaves a program behind.
struct KillWhenDone {
    std::string file;
    ~KillWhenDone() {
        const Recorded r = RecordedIn(file);
        if (r.pid.empty() || !r.status.empty()) return;
        (void)!std::system(("kill -KILL " + r.pid + " 2>/dev/null").c_str());
        // Its shell writes the status once it has ended: not into a later start's file of the
        // same name, where it would read as that program's end.
        StatusOf(file);
    }
};

// Whether the process has a handler of its own for SIGTERM yet (its "SigCgt" mask in /proc).
inline bool CatchesTermination(const std::string& pid) {
    std::istringstream status(Slurp("/proc/" + pid + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (15 - 1)) & 1;
    return false;
}

// Sends SIGTERM (or `signal`) to a program StartTamberlune started and gives its exit status (""
// if it did not end). The signal goes once the program has set up its handler, however slowly a
// loaded machine starts it, and `settleMs` after that.
inline std::string TerminateTamberlune(const std::string& file, int settleMs, const std::string& signal = "TERM") {
    const std::string pid = ProcessIdOf(file);
    if (pid.empty()) return "";
    for (int i = 0; i < 1000 && !CatchesTermination(pid); ++i) Pause(10);
    Pause(settleMs);
    EXPECT_EQ(std::system(("kill -" + signal + " " + pid).c_str()), 0);
    return StatusOf(file);
}

// Whether the file at `path` appears within ten seconds.
inline bool Appears(const std::string& path) {
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) Pause(20);
    return std::filesystem::exists(path);
}

inline std::string WriteTemp(const std::string& name, const std::string& content) {
    const std::string path = InTestDir(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}
