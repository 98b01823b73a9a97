// What a user and a packager get: the executable's --help and --version, and what
// `cmake --install` puts under a prefix (the desktop entry, the icons, the man page, the guide).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/tamberlune-install-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + folder_ + "'";
        (void)!std::system(command.c_str());
    }

    // Runs a shell command line with its output kept apart.
    Outcome Run(const std::string& command) {
        const std::string out = folder_ + "/out", err = folder_ + "/err";
        const int raw = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
        Outcome o;
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        o.out = Slurp(out);
        o.err = Slurp(err);
        return o;
    }

    bool Exists(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    }

    std::string folder_;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(InstallTest, HelpAndVersionFollowTheUsualConventions) {
    const Outcome version = Run(std::string("'") + TAMBERLUNE_EXE + "' --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    ASSERT_FALSE(version.out.empty());
    EXPECT_EQ(Lines(version.out)[0], std::string("tamberlune ") + TAMBERLUNE_VERSION_TEXT)
        << "the first line is the program's name and version, for scripts";

    const Outcome help = Run(std::string("'") + TAMBERLUNE_EXE + "' --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "") << "help goes to standard output";
    const std::vector<std::string> lines = Lines(help.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("Usage: ", 0), 0u) << lines[0];
    for (const char* option : {"--help", "--version", "--scale", "--screen", "--headless", "--screenshot", "--script",
                               "--os-version"})
        EXPECT_NE(help.out.find(std::string(" ") + option + " "), std::string::npos) << option << " is not listed";
    EXPECT_NE(help.out.find("\nReport bugs to: "), std::string::npos);
    for (size_t i = 1; i < lines.size(); ++i)  // the usage line holds the program's path as started
        EXPECT_LE(lines[i].size(), 80u) << "too wide for a terminal: " << lines[i];

    // -h is --help; help and version win over everything else on the line, display or not.
    EXPECT_EQ(Run(std::string("env -u DISPLAY -u WAYLAND_DISPLAY '") + TAMBERLUNE_EXE + "' -h").out, help.out);
    EXPECT_EQ(Run(std::string("'") + TAMBERLUNE_EXE + "' --scale 3 --version").out, version.out);
}

TEST_F(InstallTest, InstallPutsEveryFileWhereTheDesktopLooks) {
    const std::string prefix = folder_ + "/usr";
    const Outcome install =
        Run(std::string("'") + CMAKE_COMMAND_PATH + "' --install '" + BUILD_DIR + "' --prefix '" + prefix + "'");
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    EXPECT_TRUE(Exists(prefix + "/bin/tamberlune"));
    for (int size : {16, 32, 48, 64, 128}) {
        const std::string icon =
            prefix + "/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/tamberlune.png";
        ASSERT_TRUE(Exists(icon)) << icon;
        // The PNG header's width and height, big-endian at bytes 16 and 20.
        const std::string png = Slurp(icon);
        ASSERT_GE(png.size(), 24u);
        const auto be32 = [&](size_t at) {
            return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
                   (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
        };
        EXPECT_EQ(png.compare(1, 3, "PNG"), 0) << icon;
        EXPECT_EQ(be32(16), size) << icon;
        EXPECT_EQ(be32(20), size) << icon;
    }
    EXPECT_TRUE(Exists(prefix + "/share/icons/hicolor/scalable/apps/tamberlune.svg"));
    EXPECT_TRUE(Exists(prefix + "/share/metainfo/example.ostwyn.tamberlune.metainfo.xml"));
    EXPECT_TRUE(Exists(prefix + "/share/man/man1/tamberlune.1.gz"));
    EXPECT_TRUE(Exists(prefix + "/share/doc/tamberlune/user-guide.md"));
    EXPECT_TRUE(Exists(prefix + "/share/doc/tamberlune/settings-and-single-copy.md"));
    EXPECT_TRUE(Exists(prefix + "/share/doc/tamberlune/copyright"));
    EXPECT_TRUE(Exists(prefix + "/share/doc/tamberlune/changelog.gz"));

    // Every picture the guide shows is installed beside it.
    const std::string guide = Slurp(prefix + "/share/doc/tamberlune/user-guide.md");
    size_t pictures = 0;
    for (size_t at = guide.find("](images/"); at != std::string::npos; at = guide.find("](images/", at + 1)) {
        const size_t end = guide.find(')', at);
        const std::string picture = guide.substr(at + 2, end - at - 2);
        EXPECT_TRUE(Exists(prefix + "/share/doc/tamberlune/" + picture)) << picture;
        ++pictures;
    }
    EXPECT_GE(pictures, 10u);

    // The desktop entry: the keys a menu needs, the Hebrew comment, and a valid file.
    const std::string entry = prefix + "/share/applications/tamberlune.desktop";
    ASSERT_TRUE(Exists(entry));
    std::map<std::string, std::string> keys;
    for (const std::string& line : Lines(Slurp(entry))) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Exec"], "tamberlune");
    EXPECT_EQ(keys["Icon"], "tamberlune");
    EXPECT_EQ(keys["Terminal"], "false");
    EXPECT_FALSE(keys["Name"].empty());
    EXPECT_FALSE(keys["Comment"].empty());
    EXPECT_NE(keys["Comment[he]"].find("\xD7"), std::string::npos) << "a comment in Hebrew letters";
    EXPECT_EQ(keys["Categories"].rfind("Education;", 0), 0u) << keys["Categories"];
    if (Run("command -v desktop-file-validate").status == 0) {
        const Outcome valid = Run("desktop-file-validate '" + entry + "'");
        EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
    }

    // The man page reads, and names this version.
    const Outcome man = Run("gzip -dc '" + prefix + "/share/man/man1/tamberlune.1.gz'");
    ASSERT_EQ(man.status, 0);
    EXPECT_EQ(man.out.rfind(".TH TAMBERLUNE 1 ", 0), 0u);
    EXPECT_NE(man.out.find(std::string("tamberlune ") + TAMBERLUNE_VERSION_TEXT), std::string::npos);
    if (Run("command -v groff").status == 0) {
        const Outcome lint = Run("gzip -dc '" + prefix + "/share/man/man1/tamberlune.1.gz' | groff -man -ww -z");
        EXPECT_EQ(lint.status, 0);
        EXPECT_EQ(lint.err, "") << "groff warns about the man page";
    }
}

// The settings file tells whoever opens it where the installed guide to its format is: beside
// the user guide under the prefix the program was installed to.
TEST_F(InstallTest, TheSettingsFileNamesTheInstalledGuideToItsFormat) {
    const std::string prefix = folder_ + "/opt/reader";
    const Outcome install =
        Run(std::string("'") + CMAKE_COMMAND_PATH + "' --install '" + BUILD_DIR + "' --prefix '" + prefix + "'");
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const std::string settings = folder_ + "/registry";
    std::ofstream(settings) << "[Software\\Ostwyn\\Tamberlune - 7]\n\"FontName\"=\"DeviceTest\"\n";
    ASSERT_EQ(mkdir((folder_ + "/run").c_str(), 0700), 0);
    const Outcome run = Run("env TAMBERLUNE_REGISTRY='" + settings + "' XDG_RUNTIME_DIR='" + folder_ + "/run' '" +
                            prefix + "/bin/tamberlune' --headless");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(Slurp(settings));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "; Edit only while it is closed. Its format is described in");
    EXPECT_EQ(lines[2], "; " + prefix + "/share/doc/tamberlune/settings-and-single-copy.md");
}

}  // namespace
