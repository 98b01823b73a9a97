// The reader builds on a machine that has its run-time libraries only: without GoogleTest and
// Google Benchmark the build still configures, and only the tests and benchmarks drop out.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Outcome {
    int status = -1;
    std::string out;
};

class ReaderBuild : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/tamberlune-build-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + folder_ + "'";
        (void)!std::system(command.c_str());
    }
    // Runs a shell command line; its standard output and error together.
    Outcome Run(const std::string& command) {
        const std::string out = folder_ + "/out";
        const int raw = std::system((command + " >'" + out + "' 2>&1").c_str());
        std::ifstream in(out, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
    }
    static bool HasLine(const std::string& text, const std::string& line) {
        return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
    }
    std::string folder_;
};

TEST_F(ReaderBuild, SetUpForBuildingLeavesTheTestToolsOut) {
    const Outcome build = Run(std::string("'") + SOURCE_DIR + "/scripts/setup.sh' build --list");
    ASSERT_EQ(build.status, 0) << build.out;
    const Outcome test = Run(std::string("'") + SOURCE_DIR + "/scripts/setup.sh' test --list");
    ASSERT_EQ(test.status, 0) << test.out;
    for (const char* package : {"libgtest-dev", "libbenchmark-dev", "xvfb", "lintian", "appstream"}) {
        EXPECT_FALSE(HasLine(build.out, package)) << package << " is not needed to build the reader";
        EXPECT_TRUE(HasLine(test.out, package)) << package << " is needed by the tests";
    }
    for (const char* package : {"cmake", "libsdl2-dev", "libfreetype-dev", "libfontconfig-dev", "libfribidi-dev",
                                "libpng-dev", "libx11-dev"})
        EXPECT_TRUE(HasLine(build.out, package)) << package << " is needed to build the reader";
}

TEST_F(ReaderBuild, ConfiguresWithoutGoogleTestAndGoogleBenchmark) {
    const std::string build = folder_ + "/build";
    const Outcome configure = Run(std::string("'") + CMAKE_COMMAND_PATH + "' -S '" + SOURCE_DIR + "' -B '" + build +
                                  "' -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON");
    ASSERT_EQ(configure.status, 0) << configure.out;
    EXPECT_NE(configure.out.find("GoogleTest not found"), std::string::npos) << configure.out;
    EXPECT_NE(configure.out.find("Google Benchmark not found"), std::string::npos) << configure.out;
    const Outcome targets = Run(std::string("'") + CMAKE_COMMAND_PATH + "' --build '" + build + "' --target help");
    ASSERT_EQ(targets.status, 0) << targets.out;
    EXPECT_NE(targets.out.find("... tamberlune\n"), std::string::npos) << targets.out;
    EXPECT_EQ(targets.out.find("app_tests"), std::string::npos) << "tests are built only with GoogleTest";
    EXPECT_EQ(targets.out.find("bench_"), std::string::npos) << "benchmarks are built only with Google Benchmark";
}

}  // namespace
