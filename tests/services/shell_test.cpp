// ShellExecuteExW hands web addresses to xdg-open, one argument and no shell, and refuses
// everything else. A stand-in xdg-open first on PATH records what it was given.
#include "device/shell.h"
#include "services/text.h"
#include "test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

using namespace services_test;

namespace {

class OpenAddress : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        bin_ = folder_ / "bin";
        ASSERT_EQ(mkdir(bin_.c_str(), 0700), 0);
        // Each argument, NUL-terminated, after the count and the script's process id.
        WriteWholeFile(bin_ + "/xdg-open",
                       "#!/bin/sh\n"
                       "printf '%s\\0' \"$$\" \"$#\" \"$@\" > \"$RECORD.part.$$\"\n"
                       "mv \"$RECORD.part.$$\" \"$RECORD.$$\"\n"
                       "if [ -n \"$HOLD\" ]; then read line < \"$HOLD\"; fi\n"
                       "if [ -n \"$SIGNAL\" ]; then kill -\"$SIGNAL\" $$; fi\n"
                       "exit \"${STATUS:-0}\"\n");
        chmod((bin_ + "/xdg-open").c_str(), 0700);
        setenv("PATH", (bin_ + ":" + savedPath_).c_str(), 1);
        setenv("RECORD", (folder_ / "record").c_str(), 1);
        unsetenv("HOLD");
        unsetenv("STATUS");
        unsetenv("SIGNAL");
    }
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        unsetenv("RECORD");
        unsetenv("HOLD");
        unsetenv("STATUS");
        unsetenv("SIGNAL");
    }

    static BOOL Open(LPCWSTR verb, LPCWSTR address, SHELLEXECUTEINFOW* out = nullptr) {
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_FLAG_NO_UI;
        info.lpVerb = verb;
        info.lpFile = address;
        const BOOL ok = ShellExecuteExW(&info);
        if (out) *out = info;
        return ok;
    }

    // The records written so far, each as its list of fields.
    std::vector<std::vector<std::string>> Records() {
        std::vector<std::vector<std::string>> records;
        for (const std::string& name : ListFolder(folder_.Path())) {
            if (name.rfind("record.", 0) != 0 || name.rfind("record.part", 0) == 0) continue;
            std::string raw;
            ReadWholeFile(folder_ / name, &raw);
            std::vector<std::string> fields;
            for (size_t start = 0, nul; (nul = raw.find('\0', start)) != std::string::npos; start = nul + 1)
                fields.push_back(raw.substr(start, nul - start));
            records.push_back(fields);
        }
        return records;
    }

    // Waits (bounded) until `count` records exist.
    std::vector<std::vector<std::string>> WaitForRecords(size_t count) {
        for (int i = 0; i < 2000; ++i) {
            auto records = Records();
            if (records.size() >= count) return records;
            usleep(5000);
        }
        return Records();
    }

    TempFolder folder_;
    std::string bin_;
    std::string savedPath_;
};

TEST_F(OpenAddress, AddressIsOneArgumentNeverInterpreted) {
    const std::u16string address =
        u"https://example.org/a b/\u05e9\u05dc\u05d5\u05dd?q=\"quoted\"&r='single'&s=$(touch pwned)`touch pwned2`;x|y*";
    SHELLEXECUTEINFOW info;
    ASSERT_TRUE(Open(u"Open", address.c_str(), &info));
    EXPECT_GT(reinterpret_cast<intptr_t>(info.hInstApp), 32);
    EXPECT_EQ(info.hProcess, nullptr);
    const auto records = WaitForRecords(1);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), 3u);
    EXPECT_EQ(records[0][1], "1");
    EXPECT_EQ(records[0][2], device::services::Utf16ToUtf8(address));
    EXPECT_FALSE(Exists("pwned"));
    EXPECT_FALSE(Exists(folder_ / "pwned"));
}

TEST_F(OpenAddress, VerbAndSchemeIgnoreCase) {
    ASSERT_TRUE(Open(u"open", u"HTTP://EXAMPLE.ORG"));
    ASSERT_TRUE(Open(u"OPEN", u"Https://example.org/update?p=arm/Ostwyn/Tamberlune+%2D+7&v=1.84a"));
    EXPECT_EQ(WaitForRecords(2).size(), 2u);
}

TEST_F(OpenAddress, EverythingElseIsRefused) {
    const struct {
        const char16_t* verb;
        const char16_t* address;
    } refused[] = {
        {u"edit", u"https://example.org"},
        {u"opens", u"https://example.org"},
        {u"print", u"https://example.org"},
        {nullptr, u"https://example.org"},
        {u"Open", nullptr},
        {u"Open", u""},
        {u"Open", u"https://"},
        {u"Open", u"http:/example.org"},
        {u"Open", u" https://example.org"},
        {u"Open", u"ftp://example.org/file"},
        {u"Open", u"file:///etc/passwd"},
        {u"Open", u"javascript:alert(1)"},
        {u"Open", u"mailto:someone@example.org"},
        {u"Open", u"/usr/bin/xterm"},
        {u"Open", u"--help"},
        {u"Open", u"https://example.org/\nsecond line"},
        {u"Open", u"https://example.org/\x7f"},
        {u"Open", u"https://example.org/\xd800"},
    };
    for (const auto& c : refused) {
        SetLastError(0);
        SHELLEXECUTEINFOW info;
        EXPECT_FALSE(Open(c.verb, c.address, &info)) << (c.address ? device::services::Utf16ToUtf8(c.address) : "(null)");
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
        EXPECT_EQ(reinterpret_cast<intptr_t>(info.hInstApp), SE_ERR_NOASSOC);
    }
    SHELLEXECUTEINFOW wrongSize{};
    wrongSize.cbSize = 60;
    wrongSize.lpVerb = u"Open";
    wrongSize.lpFile = u"https://example.org";
    wrongSize.fMask = SEE_MASK_FLAG_NO_UI;
    EXPECT_FALSE(ShellExecuteExW(&wrongSize));
    EXPECT_FALSE(ShellExecuteExW(nullptr));
    // Only the one accepted call below ever reaches the stand-in.
    ASSERT_TRUE(Open(u"Open", u"https://example.org/accepted"));
    const auto records = WaitForRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].back(), "https://example.org/accepted");
}

// The call returns while xdg-open still runs, and the finished child is reaped.
TEST_F(OpenAddress, DoesNotWaitAndLeavesNoZombie) {
    const std::string hold = folder_ / "hold";
    ASSERT_EQ(mkfifo(hold.c_str(), 0600), 0);
    setenv("HOLD", hold.c_str(), 1);
    ASSERT_TRUE(Open(u"Open", u"https://example.org/slow"));
    const auto records = WaitForRecords(1);
    ASSERT_EQ(records.size(), 1u);
    const pid_t pid = static_cast<pid_t>(std::atoi(records[0][0].c_str()));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kill(pid, 0), 0) << "xdg-open should still be waiting on its pipe";
    // Release it; a reaped process vanishes, a zombie would stay.
    const int fd = open(hold.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "\n", 1), 1);
    close(fd);
    bool gone = false;
    for (int i = 0; i < 2000 && !gone; ++i) {
        gone = kill(pid, 0) != 0 && errno == ESRCH;
        if (!gone) usleep(5000);
    }
    EXPECT_TRUE(gone) << "xdg-open was left as a zombie";
}

TEST_F(OpenAddress, MissingXdgOpenIsReported) {
    setenv("PATH", (folder_ / "empty").c_str(), 1);
    SHELLEXECUTEINFOW info;
    EXPECT_FALSE(Open(u"Open", u"https://example.org", &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(reinterpret_cast<intptr_t>(info.hInstApp), SE_ERR_FNF);
}

// xdg-open that finds nothing to open the address with ends at once with a failure status
// (3: no tool, 4: the tool failed); the call reports it instead of claiming success.
TEST_F(OpenAddress, XdgOpenThatFailsIsReported) {
    const struct {
        const char* variable;
        const char* value;
    } failures[] = {{"STATUS", "3"}, {"STATUS", "4"}, {"STATUS", "1"}, {"SIGNAL", "KILL"}};
    for (const auto& f : failures) {
        setenv(f.variable, f.value, 1);
        SetLastError(0);
        SHELLEXECUTEINFOW info;
        EXPECT_FALSE(Open(u"Open", u"https://example.org", &info)) << f.variable << "=" << f.value;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION)) << f.variable << "=" << f.value;
        EXPECT_EQ(reinterpret_cast<intptr_t>(info.hInstApp), SE_ERR_NOASSOC) << f.variable << "=" << f.value;
        unsetenv(f.variable);
    }
    EXPECT_EQ(Records().size(), 4u) << "each call reached xdg-open";
}

}  // namespace
