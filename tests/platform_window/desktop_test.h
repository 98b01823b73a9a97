// What the tests of the desktop host share: they run under the test script's Xvfb display.
#pragma once

#include "command_line.h"

// Tests see no session bus: SDL's connection attempt to one leaks inside libdbus, which the
// sanitizer build would report, and nothing here needs it.
inline const char* const kDesktop = "env DBUS_SESSION_BUS_ADDRESS=disabled:";

inline bool HaveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// The id of the window of process `pid` whose name matches `name`, waiting up to ten seconds
// for it; "" if none appears. Found by its process: other tests' windows may be on the same
// display. Asked again and again rather than with --sync: a search that meets another test's
// window as it goes gives up at once.
inline std::string WindowOf(const std::string& pid, const std::string& name) {
    const std::string found = InTestDir("window");
    std::string window;
    for (int i = 0; i < 100 && window.empty(); ++i) {
        if (i) Pause(100);
        (void)!std::system(("timeout 5 xdotool search --all --pid " + pid + " --name '" + name + "' > " + found +
                            " 2>/dev/null")
                               .c_str());
        std::istringstream(Slurp(found)) >> window;
    }
    return window;
}

// Settings naming the test font, so that a first start opens no Choose Font dialog; their path.
inline std::string SeedDesktopTestFont() {
    std::filesystem::create_directories(InTestDir("config/tamberlune"));
    return WriteTemp("config/tamberlune/registry", "[Software\\Ostwyn\\Tamberlune - 7]\n\"FontName\"=\"DeviceTest\"\n");
}

// The main window of a reader StartTamberlune started, once it shows; "" if it never does.
inline std::string MainWindowOf(const std::string& file) {
    const std::string pid = ProcessIdOf(file);
    return pid.empty() ? "" : WindowOf(pid, "Tamberlune - 7$");
}
