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

bool WaitFor(const fs::path& path, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fs::exists(path);
}

TEST(SecondCopy, HandsOverToTheRunningCopyAndEndsWithoutTouchingTheSettings) {
    const fs::path folder = fs::temp_directory_path() / ("tamberlune-copies-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder / "run");
    fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    const fs::path registry = folder / "registry";
    std::ofstream(registry) << "[Software\\Ostwyn\\Tamberlune - 7]\n\"FontName\"=\"DeviceTest\"\n";
    std::ofstream(folder / "first.script") << "wait 3000\n";
    const std::string environment = "env -u DISPLAY TAMBERLUNE_REGISTRY='" + registry.string() + "' XDG_RUNTIME_DIR='" +
                                    (folder / "run").string() + "' ";

    // The first copy runs for three seconds, its single-copy socket in the private folder.
    const std::string first = environment + "'" TAMBERLUNE_EXE "' --headless --script '" +
                              (folder / "first.script").string() + "' > '" + (folder / "first.out").string() +
                              "' 2>&1; echo $? > '" + (folder / "first.rc").string() + "'";
    ASSERT_EQ(std::system(("(" + first + ") </dev/null >/dev/null 2>&1 &").c_str()), 0);
    ASSERT_TRUE(WaitFor(folder / "run" / "tamberlune" / "instance.sock", 2000));
    // The first copy has saved what it saves as it starts.
    for (int waited = 0; waited < 5000 && Slurp(registry).find("Program Path") == std::string::npos; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string settingsWhileRunning = Slurp(registry);
    ASSERT_NE(settingsWhileRunning.find("Program Path"), std::string::npos);

    const auto started = std::chrono::steady_clock::now();
    const std::string second = environment + "'" TAMBERLUNE_EXE "' --headless > '" + (folder / "second.out").string() +
                               "' 2>&1; echo $? > '" + (folder / "second.rc").string() + "'";
    ASSERT_EQ(std::system(second.c_str()), 0);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(Slurp(folder / "second.rc"), "0\n");
    EXPECT_EQ(Slurp(folder / "second.out"), "");
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    EXPECT_EQ(Slurp(registry), settingsWhileRunning) << "the second copy loaded and saved nothing";
    EXPECT_FALSE(fs::exists(folder / "first.rc")) << "the first copy still runs";

    ASSERT_TRUE(WaitFor(folder / "first.rc", 8000));
    EXPECT_EQ(Slurp(folder / "first.rc"), "0\n") << Slurp(folder / "first.out");
    fs::remove_all(folder);
}

}  // namespace
