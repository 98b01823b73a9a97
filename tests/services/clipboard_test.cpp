// The clipboard inside the process (no display): the local heap's blocks and who owns them.
#include "device/clipboard.h"
#include "internal/services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class Clipboard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // These cases are about the clipboard of the process alone, display or not.
        device::SetDesktopClipboardEnabled(false);
    }
    void TearDown() override {
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
    }
    static HLOCAL TextBlock(const char16_t* text) {
        const size_t bytes = (std::char_traits<char16_t>::length(text) + 1) * 2;
        HLOCAL block = LocalAlloc(LMEM_MOVEABLE, bytes);
        std::memcpy(LocalLock(block), text, bytes);
        LocalUnlock(block);
        return block;
    }
};

TEST_F(Clipboard, MoveableBlockIsReachedOnlyThroughLock) {
    HLOCAL block = LocalAlloc(LMEM_MOVEABLE, 10);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(LocalSize(block), 10u);
    auto* bytes = static_cast<unsigned char*>(LocalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_NE(static_cast<void*>(bytes), block);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(bytes[i], 0);
    EXPECT_EQ(LocalLock(block), bytes);
    EXPECT_TRUE(LocalUnlock(block));   // still locked once
    EXPECT_FALSE(LocalUnlock(block));  // now unlocked
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(LocalUnlock(block));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    EXPECT_EQ(LocalFree(block), nullptr);
    // Freed: every call now refuses the handle instead of touching freed memory.
    EXPECT_EQ(LocalLock(block), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(LocalSize(block), 0u);
    EXPECT_EQ(LocalFree(block), block);
}

TEST_F(Clipboard, FixedBlockIsItsOwnAddress) {
    HLOCAL block = LocalAlloc(LPTR, 3);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(LocalLock(block), block);
    EXPECT_EQ(LocalSize(block), 3u);
    EXPECT_EQ(LocalFree(block), nullptr);
    int onTheStack = 0;
    EXPECT_EQ(LocalFree(&onTheStack), static_cast<HLOCAL>(&onTheStack));
}

TEST_F(Clipboard, CallsNeedAnOpenClipboard) {
    HLOCAL block = TextBlock(u"x");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(LocalFree(block), nullptr);  // never taken, still the caller's
}

TEST_F(Clipboard, SetTakesOwnershipAndGetLends) {
    HLOCAL block = TextBlock(u"\u05e9\u05dc\u05d5\u05dd");
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
    ASSERT_TRUE(CloseClipboard());

    EXPECT_EQ(LocalFree(block), block) << "the clipboard's block must not be freed by the program";
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));

    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE got = GetClipboardData(CF_UNICODETEXT);
    EXPECT_EQ(got, block);
    EXPECT_EQ(LocalSize(got), 10u);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(LocalLock(got))), u"\u05e9\u05dc\u05d5\u05dd");
    LocalUnlock(got);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // no conversions are made up
    ASSERT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, EmptiedAndReplacedBlocksAreFreedByTheClipboard) {
    HLOCAL first = TextBlock(u"first");
    HLOCAL second = TextBlock(u"second");
    HLOCAL rtf = LocalAlloc(LMEM_MOVEABLE, 8);
    const UINT rtfFormat = RegisterClipboardFormatW(u"Rich Text Format");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, first), first);
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, second), second);  // replaces first
    ASSERT_EQ(SetClipboardData(rtfFormat, rtf), rtf);
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), second);
    // A handle lent in this opening stays readable until the clipboard is opened again.
    EXPECT_EQ(LocalSize(first), 12u);
    ASSERT_TRUE(CloseClipboard());

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(LocalSize(first), 0u) << "the replaced block was not freed";
    EXPECT_EQ(LocalSize(second), 14u);
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
    EXPECT_EQ(GetClipboardData(rtfFormat), nullptr);
    ASSERT_TRUE(CloseClipboard());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(LocalSize(second), 0u) << "the emptied block was not freed";
    EXPECT_EQ(LocalSize(rtf), 0u);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST_F(Clipboard, RefusesWhatItCannotOwn) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    int notABlock = 0;
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, &notABlock), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, nullptr), nullptr);  // no rendering on request
    HLOCAL block = TextBlock(u"once");
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
    EXPECT_EQ(SetClipboardData(RegisterClipboardFormatW(u"Rich Text Format"), block), nullptr)
        << "one block cannot be owned twice";
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), block);
    ASSERT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, RegisteredFormatsAreNumberedFromC000) {
    const UINT rtf = RegisterClipboardFormatW(u"Rich Text Format");
    EXPECT_GE(rtf, 0xC000u);
    EXPECT_LE(rtf, 0xFFFFu);
    EXPECT_EQ(RegisterClipboardFormatW(u"rich text FORMAT"), rtf);
    const UINT other = RegisterClipboardFormatW(u"HTML Format");
    EXPECT_GE(other, 0xC000u);
    EXPECT_NE(other, rtf);
    EXPECT_EQ(RegisterClipboardFormatW(u""), 0u);
    EXPECT_EQ(RegisterClipboardFormatW(nullptr), 0u);
    EXPECT_EQ(RegisterClipboardFormatW(std::u16string(256, u'x').c_str()), 0u);
}

}  // namespace
