// A second copy of the program hands over to the running one and ends without a window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether `path` exists within ten seconds.
bool WaitFor(const fs::path& path) {
    for (int waited = 0; waited < 10000 && !fs::exists(path); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(path);
}

// Ends the first copy, however the test ends, and waits for it.
struct EndWhenDone {
    fs::path folder;
    ~EndWhenDone() {
        const std::string pid = Slurp(folder / "first.pid");
        if (!pid.empty() && !fs::exists(folder / "first.rc")) (void)!std::system(("kill -TERM " + pid).c_str());
        WaitFor(folder / "first.rc");
        fs::remove_all(folder);
    }
};

TEST(SecondCopy, HandsOverToTheRunningCopyAndEndsWithoutTouchingTheSettings) {
    const fs::path folder = fs::temp_directory_path() / ("tamberlune-copies-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder / "run");
    fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    const EndWhenDone end{folder};
    const fs::path registry = folder / "registry";
    std::ofstream(registry) << "[Software\\Ostwyn\\Tamberlune - 7]\n\"FontName\"=\"DeviceTest\"\n";
    // Until the test ends it (a minute at most, should the test itself be stopped).
    std::ofstream(folder / "first.script") << "wait 60000\n";
    const std::string environment = "env -u DISPLAY TAMBERLUNE_REGISTRY='" + registry.string() + "' XDG_RUNTIME_DIR='" +
                                    (folder / "run").string() + "' ";

    // The first copy, its single-copy socket in the private folder.
    const std::string first = environment + "'" TAMBERLUNE_EXE "' --headless --script '" +
                              (folder / "first.script").string() + "' > '" + (folder / "first.out").string() +
                              "' 2>&1 & echo $! > '" + (folder / "first.pid").string() + "'; wait $!; echo $? > '" +
                              (folder / "first.rc").string() + "'";
    ASSERT_EQ(std::system(("(" + first + ") </dev/null >/dev/null 2>&1 &").c_str()), 0);
    ASSERT_TRUE(WaitFor(folder / "run" / "tamberlune" / "instance.sock"));
    // The first copy has saved what it saves as it starts.
    for (int waited = 0; waited < 10000 && Slurp(registry).find("Program Path") == std::string::npos; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string settingsWhileRunning = Slurp(registry);
    ASSERT_NE(settingsWhileRunning.find("Program Path"), std::string::npos);

    const std::string second = environment + "'" TAMBERLUNE_EXE "' --headless > '" + (folder / "second.out").string() +
                               "' 2>&1; echo $? > '" + (folder / "second.rc").string() + "'";
    ASSERT_EQ(std::system(second.c_str()), 0);
    EXPECT_EQ(Slurp(folder / "second.rc"), "0\n");
    EXPECT_EQ(Slurp(folder / "second.out"), "");
    EXPECT_EQ(Slurp(registry), settingsWhileRunning) << "the second copy loaded and saved nothing";
    EXPECT_FALSE(fs::exists(folder / "first.rc")) << "the second copy waited for the first to end";

    ASSERT_EQ(std::system(("kill -TERM " + Slurp(folder / "first.pid")).c_str()), 0);
    ASSERT_TRUE(WaitFor(folder / "first.rc"));
    EXPECT_EQ(Slurp(folder / "first.rc"), "0\n") << Slurp(folder / "first.out");
}

}  // namespace
