// Start-up and memory of the reader, against the least program that shows Hebrew the same way.
//
// Every case is a fresh process, timed from spawn to exit; rounds alternate the cases so a
// machine that slows down or warms up moves them all alike. The reader ends right after its
// first frame (DEVICE_EXIT_AFTER_FIRST_FRAME=1), as minimal_reader ends right after its one
// frame, so both times are "process start to first painted page". Peak memory is the child's
// maxrss as wait4 reports it; CPU is the child's user and system time (the display server's
// own work is not in it).
//
// Both programs draw into SDL's software window surface (SDL_HINT_FRAMEBUFFER_ACCELERATION
// "0"). The accelerated path SDL may otherwise take backs the window surface with an OpenGL
// texture: loading the GL driver and making a context costs about 150 ms and 90 MB more (the
// last case below measures it), for a screen of a few hundred thousand pixels that is copied
// once per idle anyway. The minimal program takes the desktop host's path, so the comparison
// is of our own work, not of SDL's choice.
//
// Usage: bench_startup [--runs N]   (needs DISPLAY, e.g. a private `Xvfb :57`)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Case {
    const char* name;
    bool reader;
    std::vector<std::string> args;
    bool exitAfterFirstFrame;
    const char* extraEnv;  // one more NAME=value, or null
    std::vector<double> ms;
    std::vector<double> mb;
    std::vector<double> cpu;  // user + system
    int failures = 0;
};

std::string scratch;

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A real font already chosen, so no first-run dialog stands between start and first page.
void SeedSettings() {
    WriteFile(scratch + "/settings.reg",
              "[Software\\Ostwyn\\Tamberlune - 7]\n"
              "\"FontName\"=\"DejaVu Sans\"\n"
              "\"FontSize\"=dword:0000000c\n");
}

bool RunOnce(Case& c) {
    if (c.reader) SeedSettings();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "TAMBERLUNE_REGISTRY=", 20) == 0 || std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) == 0 ||
            std::strncmp(*e, "DEVICE_EXIT_AFTER_FIRST_FRAME=", 30) == 0 ||
            std::strncmp(*e, "SDL_FRAMEBUFFER_ACCELERATION=", 29) == 0)
            continue;
        env.emplace_back(*e);
    }
    env.push_back("TAMBERLUNE_REGISTRY=" + scratch + "/settings.reg");
    env.push_back("XDG_RUNTIME_DIR=" + scratch);
    if (c.exitAfterFirstFrame) env.push_back("DEVICE_EXIT_AFTER_FIRST_FRAME=1");
    if (c.extraEnv) env.push_back(c.extraEnv);
    std::vector<char*> envp, argv;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (std::string& s : c.args) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        std::fprintf(stderr, "bench_startup: cannot start %s: %s\n", argv[0], std::strerror(err));
        return false;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return false;
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_startup: %s ended with status %d\n", c.name,
                     WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        ++c.failures;
        return false;
    }
    c.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    c.mb.push_back(usage.ru_maxrss / 1024.0);
    c.cpu.push_back((usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
    return true;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 21;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
            return 2;
        }
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "bench_startup: DISPLAY is not set; start one, e.g. `Xvfb :57 &` and DISPLAY=:57\n");
        return 2;
    }
    char folder[] = "/tmp/bench_startup.XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("bench_startup: mkdtemp");
        return 1;
    }
    scratch = folder;

    // Open, page down 20 times, Choose Article and back, close.
    std::string reading;
    for (int i = 0; i < 20; ++i) reading += "key VK_NEXT\n";
    reading += "key Ctrl+D\nkey VK_ESCAPE\nclose\n";
    const std::string script = scratch + "/reading.txt";
    WriteFile(script, reading);

    const std::string reader = TAMBERLUNE_PATH, minimal = MINIMAL_READER_PATH;
    std::vector<Case> cases = {
        {"first page, window", true, {reader}, true, nullptr, {}, {}, {}},
        {"first page, headless", true, {reader, "--headless"}, true, nullptr, {}, {}, {}},
        {"minimal program, window", false, {minimal}, false, nullptr, {}, {}, {}},
        {"reading, window", true, {reader, "--script", script}, false, nullptr, {}, {}, {}},
        {"reading, headless", true, {reader, "--headless", "--script", script}, false, nullptr, {}, {}, {}},
        // The path not taken, for the record: the environment outranks the program's hint.
        {"minimal program, OpenGL", false, {minimal}, false, "SDL_FRAMEBUFFER_ACCELERATION=opengl", {}, {}, {}},
    };
    // The OpenGL case runs on its own afterwards: the display server is still busy tearing its
    // context down when the next process starts, and would bill that to whoever comes next.
    // Each pass begins with one run of each case that is not counted, to warm the page cache
    // and the font caches.
    Case& openGl = cases.back();
    for (int round = 0; round <= runs; ++round)
        for (Case& c : cases)
            if (&c != &openGl && RunOnce(c) && round == 0) c.ms.clear(), c.mb.clear(), c.cpu.clear();
    for (int round = 0; round <= runs; ++round)
        if (RunOnce(openGl) && round == 0) openGl.ms.clear(), openGl.mb.clear(), openGl.cpu.clear();

    std::printf("%d runs of each, alternating (the OpenGL case after the others); DISPLAY=%s\n\n", runs, display);
    std::printf("%-26s %10s %10s %10s %11s %14s %12s\n", "case", "median ms", "min ms", "max ms", "CPU ms",
                "median RSS MB", "max RSS MB");
    for (const Case& c : cases) {
        if (c.ms.empty()) {
            std::printf("%-26s   no run succeeded\n", c.name);
            continue;
        }
        std::printf("%-26s %10.1f %10.1f %10.1f %11.1f %14.1f %12.1f\n", c.name, Median(c.ms),
                    *std::min_element(c.ms.begin(), c.ms.end()), *std::max_element(c.ms.begin(), c.ms.end()),
                    Median(c.cpu), Median(c.mb), *std::max_element(c.mb.begin(), c.mb.end()));
    }
    const double base = Median(cases[2].ms);
    std::printf("\nfirst page / minimal program: window %.2f, headless %.2f (target < 1.30)\n",
                base > 0 ? Median(cases[0].ms) / base : 0.0, base > 0 ? Median(cases[1].ms) / base : 0.0);
    double peak = 0;
    for (const Case& c : cases)
        if (c.reader && !c.mb.empty()) peak = std::max(peak, *std::max_element(c.mb.begin(), c.mb.end()));
    std::printf("reader's peak RSS: %.1f MB (target < 24)\n", peak);

    int failures = 0;
    for (const Case& c : cases) failures += c.failures;
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    if (failures) std::printf("%d runs failed (see above); their figures are left out\n", failures);
    return failures ? 1 : 0;
}
