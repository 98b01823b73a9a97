// What the settings path may hold besides a settings file, and what a run of a program that
// saves one value leaves afterwards, byte for byte, inside the settings folder and outside it.
// Each run is a process of its own (the registry helper), so a path that would block it shows
// as a run that never answers.
#include "services/settings_guide.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

using namespace services_test;

namespace {

using Listing = std::map<std::string, std::string>;

// The helper runs from this test's folder, so its files name the same guide.
const std::string Header =
    "; Settings of Tamberlune (HKEY_CURRENT_USER), kept by the program.\n"
    "; Edit only while it is closed. Its format is described in\n"
    "; " + device::services::SettingsGuidePath() + "\n";
const std::string Before = "[Software\\Ostwyn\\Tamberlune - 7]\n\"Lesson\"=dword:00000005\n";
const std::string SavedOverBefore =
    Header + "\n[Software\\Ostwyn\\Tamberlune - 7]\n\"Lesson\"=dword:00000005\n\"Flags\"=dword:00000007\n";
const std::string SavedFresh = Header + "\n[Software\\Ostwyn\\Tamberlune - 7]\n\"Flags\"=dword:00000007\n";
const std::string Refused = "1013";  // ERROR_CANTWRITE

// Each entry of a folder and what it is; a kept copy's name loses its time stamp.
Listing Contents(const std::string& folder) {
    Listing listing;
    for (const std::string& name : ListFolder(folder)) {
        const std::string path = folder + "/" + name;
        const std::string key = name.rfind("registry.broken-", 0) == 0 ? "registry.broken-*" : name;
        struct stat st;
        lstat(path.c_str(), &st);
        std::string what;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = readlink(path.c_str(), target, sizeof target);
            what = "link to " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
        } else if (S_ISREG(st.st_mode)) {
            ReadWholeFile(path, &what);
            what = "file " + what;
        } else if (S_ISDIR(st.st_mode)) {
            what = "folder of " + std::to_string(ListFolder(path).size());
        } else if (S_ISFIFO(st.st_mode)) {
            what = "FIFO";
        } else if (S_ISCHR(st.st_mode)) {
            what = "character device";
        }
        listing[key] = what;
    }
    return listing;
}

std::string Describe(const Listing& listing) {
    std::ostringstream out;
    for (const auto& [name, what] : listing) out << "  " << name << ": " << what << "\n";
    return out.str();
}

struct Folders {
    std::string inside, outside;
};

struct PathCase {
    const char* name;
    std::function<bool(const Folders&)> make;  // false: this machine cannot make it
    std::function<Listing(const Folders&)> inside, outside;  // expected afterwards
    std::string status;     // of the save
    const char* says;       // part of the one line on standard error; null for none
};

void Link(const std::string& target, const std::string& at) { ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at; }

const std::vector<PathCase>& Cases() {
    static const std::vector<PathCase> cases = {
        {"a link to a settings file elsewhere: followed, the file updated, the link kept",
         [](const Folders& f) {
             WriteWholeFile(f.outside + "/settings", Before);
             Link(f.outside + "/settings", f.inside + "/registry");
             return true;
         },
         [](const Folders& f) { return Listing{{"registry", "link to " + f.outside + "/settings"}, {"registry.lock", "file "}}; },
         [](const Folders&) { return Listing{{"settings", "file " + SavedOverBefore}}; }, "0", nullptr},
        {"a link to a damaged file: a copy kept in the folder, the file then saved afresh",
         [](const Folders& f) {
             WriteWholeFile(f.outside + "/settings", "junk\n");
             Link(f.outside + "/settings", f.inside + "/registry");
             return true;
         },
         [](const Folders& f) {
             return Listing{{"registry", "link to " + f.outside + "/settings"},
                            {"registry.broken-*", "file junk\n"},
                            {"registry.lock", "file "}};
         },
         [](const Folders&) { return Listing{{"settings", "file " + SavedFresh}}; }, "0", "it was kept as"},
        {"a link to a folder",
         [](const Folders& f) {
             mkdir((f.outside + "/folder").c_str(), 0700);
             Link(f.outside + "/folder", f.inside + "/registry");
             return true;
         },
         [](const Folders& f) { return Listing{{"registry", "link to " + f.outside + "/folder"}}; },
         [](const Folders&) { return Listing{{"folder", "folder of 0"}}; }, Refused,
         "is not a regular file (it is a symbolic link to a folder"},
        {"a link to a FIFO",
         [](const Folders& f) {
             mkfifo((f.outside + "/fifo").c_str(), 0600);
             Link(f.outside + "/fifo", f.inside + "/registry");
             return true;
         },
         [](const Folders& f) { return Listing{{"registry", "link to " + f.outside + "/fifo"}}; },
         [](const Folders&) { return Listing{{"fifo", "FIFO"}}; }, Refused, "a symbolic link to a FIFO"},
        {"a link to a character device (the null device, made where the test can)",
         [](const Folders& f) {
             if (mknod((f.outside + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return false;
             Link(f.outside + "/null", f.inside + "/registry");
             return true;
         },
         [](const Folders& f) { return Listing{{"registry", "link to " + f.outside + "/null"}}; },
         [](const Folders&) { return Listing{{"null", "character device"}}; }, Refused,
         "a symbolic link to a character device"},
        {"a FIFO in the place of the file",
         [](const Folders& f) { return mkfifo((f.inside + "/registry").c_str(), 0600) == 0; },
         [](const Folders&) { return Listing{{"registry", "FIFO"}}; }, [](const Folders&) { return Listing{}; },
         Refused, "(it is a FIFO)"},
        {"a folder in the place of the file",
         [](const Folders& f) { return mkdir((f.inside + "/registry").c_str(), 0700) == 0; },
         [](const Folders&) { return Listing{{"registry", "folder of 0"}}; }, [](const Folders&) { return Listing{}; },
         Refused, "(it is a folder)"},
        {"a link to nothing: nothing is made where it leads",
         [](const Folders& f) {
             Link(f.outside + "/missing", f.inside + "/registry");
             return true;
         },
         [](const Folders& f) { return Listing{{"registry", "link to " + f.outside + "/missing"}}; },
         [](const Folders&) { return Listing{}; }, Refused, "a symbolic link to nothing"},
        {"a link in the place of registry.new: removed, never followed",
         [](const Folders& f) {
             WriteWholeFile(f.inside + "/registry", Before);
             WriteWholeFile(f.outside + "/victim", "victim\n");
             Link(f.outside + "/victim", f.inside + "/registry.new");
             return true;
         },
         [](const Folders&) { return Listing{{"registry", "file " + SavedOverBefore}, {"registry.lock", "file "}}; },
         [](const Folders&) { return Listing{{"victim", "file victim\n"}}; }, "0", nullptr},
        {"a link in the place of registry.lock: never followed, so nothing is saved",
         [](const Folders& f) {
             WriteWholeFile(f.inside + "/registry", Before);
             WriteWholeFile(f.outside + "/victim", "victim\n");
             Link(f.outside + "/victim", f.inside + "/registry.lock");
             return true;
         },
         [](const Folders& f) {
             return Listing{{"registry", "file " + Before}, {"registry.lock", "link to " + f.outside + "/victim"}};
         },
         [](const Folders&) { return Listing{{"victim", "file victim\n"}}; }, Refused, "registry.lock is a symbolic link"},
    };
    return cases;
}

// One run that loads the settings and saves one value; its output and standard error, in order.
std::string RunOnce(const std::string& registry) {
    Child run({"/bin/sh", "-c", std::string(REGISTRY_HELPER) + " dword Flags 7 2>&1"}, false,
              {"TAMBERLUNE_REGISTRY=" + registry});
    EXPECT_TRUE(run.WaitForOutput("set Flags", 10000)) << "the run did not answer: " << run.Output();
    run.Wait();
    return run.Output();
}

void Check(const PathCase& c, const Folders& f, const std::string& output) {
    SCOPED_TRACE(c.name);
    std::istringstream lines(output);
    std::string status, said;
    int saidLines = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("set Flags ", 0) == 0) {
            status = line.substr(10);
        } else {
            said += line + "\n";
            ++saidLines;
        }
    }
    EXPECT_EQ(status, c.status) << output;
    if (c.says) {
        EXPECT_EQ(saidLines, 1) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    } else {
        EXPECT_EQ(said, "");
    }
    const Listing inside = Contents(f.inside), outside = Contents(f.outside);
    EXPECT_EQ(inside, c.inside(f)) << "in the settings folder:\n" << Describe(inside);
    EXPECT_EQ(outside, c.outside(f)) << "outside it:\n" << Describe(outside);
}

TEST(SettingsPath, WhatIsThereIsFollowedOnlyToARegularFileAndNothingOutsideTheFolderChanges) {
    for (const PathCase& c : Cases()) {
        TempFolder root;
        const Folders f{root / "settings", root / "elsewhere"};
        ASSERT_EQ(mkdir(f.inside.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(f.outside.c_str(), 0700), 0);
        if (!c.make(f)) {
            std::printf("skipped: %s\n", c.name);
            continue;
        }
        Check(c, f, RunOnce(f.inside + "/registry"));
    }
}

// A link's target on another file system, where no rename reaches it: rewritten in place.
TEST(SettingsPath, ALinkToAnotherFileSystemIsUpdatedInPlace) {
    TempFolder root;
    const std::string inside = root / "settings";
    ASSERT_EQ(mkdir(inside.c_str(), 0700), 0);
    char pattern[] = "/dev/shm/tamberlune-settings-XXXXXX";
    struct stat here, there;
    if (stat(root.Path().c_str(), &here) != 0 || !mkdtemp(pattern)) GTEST_SKIP() << "no /dev/shm";
    const std::string outside = pattern;
    if (stat(outside.c_str(), &there) != 0 || there.st_dev == here.st_dev) {
        rmdir(outside.c_str());
        GTEST_SKIP() << "/dev/shm is on the same file system";
    }
    WriteWholeFile(outside + "/settings", Before);
    struct stat was;
    stat((outside + "/settings").c_str(), &was);
    ASSERT_EQ(symlink((outside + "/settings").c_str(), (inside + "/registry").c_str()), 0);
    const std::string output = RunOnce(inside + "/registry");
    EXPECT_EQ(output, "set Flags 0\n");
    EXPECT_EQ(Contents(outside), (Listing{{"settings", "file " + SavedOverBefore}}));
    EXPECT_EQ(Contents(inside), (Listing{{"registry", "link to " + outside + "/settings"}, {"registry.lock", "file "}}));
    struct stat is;
    stat((outside + "/settings").c_str(), &is);
    EXPECT_EQ(is.st_ino, was.st_ino) << "the same file, written over";
    unlink((outside + "/settings").c_str());
    rmdir(outside.c_str());
}

}  // namespace
