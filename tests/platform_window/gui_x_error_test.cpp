// The desktop host meets X errors about windows that are gone, as every desktop program does
// now and then: a message to a window destroyed a moment before. None of them ends it.
#include "desktop_test.h"

namespace {

TEST(DesktopHost, AnErrorAboutAWindowThatIsGoneIsNoReasonToStop) {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    for (const char* when : {"during", "after"}) {
        Outcome o = RunTamberlune(when, kDesktop);
        EXPECT_EQ(o.status, 7) << when << ": " << o.err;
        EXPECT_EQ(o.out, "ran on\n") << when;
        EXPECT_EQ(o.err.find("X Error"), std::string::npos) << when << ": " << o.err;
    }
}

}  // namespace
