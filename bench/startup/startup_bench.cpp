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
// Two more groups of cases measure memory where a user waits: the first start, which opens
// Choose Font before the first page (no settings yet), and "Not Found!" shown 1 and 100 times
// over the open Search dialog (the peak must not grow with the number of misses).
//
// Usage: bench_startup [--runs N] [--only TEXT]   (needs DISPLAY, e.g. a private `Xvfb :57`;
//        --only runs just the cases whose names contain TEXT)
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
    bool seeded;  // a font already chosen; otherwise a first start, with no settings at all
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
    if (c.reader && c.seeded) SeedSettings();
    if (c.reader && !c.seeded) std::filesystem::remove(scratch + "/settings.reg");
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
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--only TEXT]\n", argv[0]);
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
    // Search for what the book does not hold, and dismiss "Not Found!", once or a hundred times
    // with the Search dialog open all along.
    auto misses = [&](int count) {
        std::string text = "key Alt+VK_F3\ntext #%&\n";
        for (int i = 0; i < count; ++i) text += "key VK_RETURN\nkey VK_RETURN\n";
        text += "key VK_ESCAPE\nclose\n";
        const std::string file = scratch + "/misses" + std::to_string(count) + ".txt";
        WriteFile(file, text);
        return file;
    };
    const std::string oneMiss = misses(1), hundredMisses = misses(100);

    const std::string reader = TAMBERLUNE_PATH, minimal = MINIMAL_READER_PATH;
    std::vector<Case> cases = {
        {"first page, window", true, true, {reader}, true, nullptr, {}, {}, {}},
        {"first page, headless", true, true, {reader, "--headless"}, true, nullptr, {}, {}, {}},
        {"minimal program, window", false, true, {minimal}, false, nullptr, {}, {}, {}},
        {"reading, window", true, true, {reader, "--script", script}, false, nullptr, {}, {}, {}},
        {"reading, headless", true, true, {reader, "--headless", "--script", script}, false, nullptr, {}, {}, {}},
        {"Choose Font first, window", true, false, {reader}, true, nullptr, {}, {}, {}},
        {"Choose Font first, headless", true, false, {reader, "--headless"}, true, nullptr, {}, {}, {}},
        {"1 miss, window", true, true, {reader, "--script", oneMiss}, false, nullptr, {}, {}, {}},
        {"100 misses, window", true, true, {reader, "--script", hundredMisses}, false, nullptr, {}, {}, {}},
        {"1 miss, headless", true, true, {reader, "--headless", "--script", oneMiss}, false, nullptr, {}, {}, {}},
        {"100 misses, headless", true, true, {reader, "--headless", "--script", hundredMisses}, false, nullptr, {}, {}, {}},
        // The path not taken, for the record: the environment outranks the program's hint.
        {"minimal program, OpenGL", false, true, {minimal}, false, "SDL_FRAMEBUFFER_ACCELERATION=opengl", {}, {}, {}},
    };
    if (!only.empty())
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                                   [&](const Case& c) { return std::string(c.name).find(only) == std::string::npos; }),
                    cases.end());
    if (cases.empty()) {
        std::fprintf(stderr, "bench_startup: no case has \"%s\" in its name\n", only.c_str());
        return 2;
    }
    // The OpenGL case runs on its own afterwards: the display server is still busy tearing its
    // context down when the next process starts, and would bill that to whoever comes next.
    // Each pass begins with one run of each case that is not counted, to warm the page cache
    // and the font caches.
    auto isOpenGl = [](const Case& c) { return c.extraEnv != nullptr; };
    for (bool openGlPass : {false, true})
        for (int round = 0; round <= runs; ++round)
            for (Case& c : cases)
                if (isOpenGl(c) == openGlPass && RunOnce(c) && round == 0) c.ms.clear(), c.mb.clear(), c.cpu.clear();

    std::printf("%d runs of each, alternating (the OpenGL case after the others); DISPLAY=%s\n\n", runs, display);
    std::printf("%-28s %10s %10s %10s %11s %14s %12s\n", "case", "median ms", "min ms", "max ms", "CPU ms",
                "median RSS MB", "max RSS MB");
    for (const Case& c : cases) {
        if (c.ms.empty()) {
            std::printf("%-28s   no run succeeded\n", c.name);
            continue;
        }
        std::printf("%-28s %10.1f %10.1f %10.1f %11.1f %14.1f %12.1f\n", c.name, Median(c.ms),
                    *std::min_element(c.ms.begin(), c.ms.end()), *std::max_element(c.ms.begin(), c.ms.end()),
                    Median(c.cpu), Median(c.mb), *std::max_element(c.mb.begin(), c.mb.end()));
    }
    auto find = [&](const std::string& name) -> const Case* {
        for (const Case& c : cases)
            if (name == c.name && !c.ms.empty()) return &c;
        return nullptr;
    };
    std::printf("\n");
    const Case* minimalWindow = find("minimal program, window");
    const Case* firstWindow = find("first page, window");
    const Case* firstHeadless = find("first page, headless");
    if (minimalWindow && firstWindow && firstHeadless)
        std::printf("first page / minimal program: time, window %.2f, headless %.2f (target < 1.30); peak RSS, "
                    "window %.2f (target < 1.25)\n",
                    Median(firstWindow->ms) / Median(minimalWindow->ms), Median(firstHeadless->ms) / Median(minimalWindow->ms),
                    Median(firstWindow->mb) / Median(minimalWindow->mb));
    for (const std::string where : {"window", "headless"}) {
        const Case* one = find("1 miss, " + where);
        const Case* hundred = find("100 misses, " + where);
        if (one && hundred)
            std::printf("peak RSS after 100 misses - after 1, %s: %+.2f MB (target < 1)\n", where.c_str(),
                        Median(hundred->mb) - Median(one->mb));
    }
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
