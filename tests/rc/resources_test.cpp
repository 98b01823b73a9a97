// FindResourceW, SizeofResource, LoadResource, LoadStringW and the module functions, on the
// table compiled from test.rc.
#include "device/resources.h"
#include "internal/module.h"
#include "test_ids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> ReadTestFile(const std::string& name) {
    std::ifstream in(std::string(RC_TEST_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ResourceBytes(WORD id, WORD type) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    if (!found) return {};
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, found)));
    return std::vector<uint8_t>(data, data + SizeofResource(nullptr, found));
}

TEST(FindResource, FileDataComesOutByteForByte) {
    // Every byte value and the characters that could break a string literal.
    const std::vector<uint8_t> blob = ReadTestFile("data/blob.bin");
    ASSERT_EQ(blob.size(), 265u);
    EXPECT_EQ(ResourceBytes(IDR_BLOB, 10), blob);
}

TEST(FindResource, BitmapIsTheFileLessItsHeaderWithTheGapClosed) {
    const std::vector<uint8_t> mono = ReadTestFile("data/mono.bmp");
    EXPECT_EQ(ResourceBytes(IDB_MONO, 2), std::vector<uint8_t>(mono.begin() + 14, mono.end()));
    // color16.bmp has 6 spare bytes between its colour table and its pixels.
    const std::vector<uint8_t> color = ReadTestFile("data/color16.bmp");
    std::vector<uint8_t> expected(color.begin() + 14, color.begin() + 14 + 40 + 64);
    expected.insert(expected.end(), color.begin() + 14 + 40 + 64 + 6, color.end());
    EXPECT_EQ(ResourceBytes(IDB_COLOR16, 2), expected);
}

TEST(FindResource, InlineDataIsWordsDwordsAndStrings) {
    const std::vector<uint8_t> expected = {
        1, 0,                    // 1
        0xFE, 0xFF,              // -2
        0x78, 0x56, 0x34, 0x12,  // 0x12345678L
        'a', 'b', 0,             // "ab\0": bytes, no terminator added
        0xD0, 0x05, 'z', 0,      // L"\x05D0z": UTF-16 units
        0xFF, 0xFF,              // 65535
        14, 0,                   // (3 + 4) * 2
        9, 0,                    // a macro of the script
    };
    EXPECT_EQ(ResourceBytes(IDR_INLINE, 10), expected);
    EXPECT_EQ(ResourceBytes(IDR_CUSTOM, CUSTOM_TYPE), std::vector<uint8_t>({'c', 'u', 's', 't', 'o', 'm'}));
    // The #elif branch is the one taken.
    EXPECT_EQ(ResourceBytes(IDR_CONDITIONAL, 10), std::vector<uint8_t>({1, 0}));
}

TEST(FindResource, MenuBarDataIsWords) {
    const std::vector<uint8_t> expected = {130, 0, 1, 0, 0xFE, 0xFF, 0x41, 0x9C, 4, 0, 0x18, 0, 0x2F, 1, 0, 0, 0, 0};
    EXPECT_EQ(ResourceBytes(IDR_MENUBAR, 10), expected);
}

TEST(FindResource, NamesByNumberOrHashString) {
    HRSRC byNumber = FindResourceW(nullptr, MAKEINTRESOURCEW(IDD_CLASSIC), RT_DIALOG);
    ASSERT_NE(byNumber, nullptr);
    EXPECT_EQ(FindResourceW(GetModuleHandleW(nullptr), u"#121", RT_DIALOG), byNumber);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(IDD_CLASSIC), u"#5"), byNumber);
    EXPECT_EQ(LockResource(LoadResource(nullptr, byNumber)), LoadResource(GetModuleHandleW(nullptr), byNumber));
}

struct MissingCase {
    const char* fault;
    HMODULE module;
    LPCWSTR name;
    LPCWSTR type;
    DWORD error;
};

TEST(FindResource, MissingResourcesSayWhy) {
    static HINSTANCE__ other;
    const MissingCase cases[] = {
        {"unknown id of a known type", nullptr, MAKEINTRESOURCEW(999), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"known id of an unknown type", nullptr, MAKEINTRESOURCEW(IDD_CLASSIC), RT_CURSOR, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"string names do not exist", nullptr, u"ABOUT", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"a '#' name that is not a number", nullptr, u"#12x", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"id 0", nullptr, MAKEINTRESOURCEW(0), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"another module", &other, MAKEINTRESOURCEW(IDD_CLASSIC), RT_DIALOG, ERROR_INVALID_HANDLE},
    };
    for (const MissingCase& c : cases) {
        SetLastError(0);
        EXPECT_EQ(FindResourceW(c.module, c.name, c.type), nullptr) << c.fault;
        EXPECT_EQ(GetLastError(), c.error) << c.fault;
    }
}

TEST(FindResource, ForeignHandlesAreRefused) {
    int notAResource = 0;
    HRSRC bogus = reinterpret_cast<HRSRC>(&notAResource);
    EXPECT_EQ(SizeofResource(nullptr, bogus), 0u);
    EXPECT_EQ(LoadResource(nullptr, bogus), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
}

TEST(FindResource, TemplatesAreAlignedForReadingInPlace) {
    const device::ResourceTable& table = device::ModuleResources();
    ASSERT_GT(table.count, 0u);
    for (uint32_t i = 0; i < table.count; ++i)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(table.entries[i].data) % 4, 0u) << "entry " << i;
    HRSRC dialog = FindResourceW(nullptr, MAKEINTRESOURCEW(IDD_EVERY_CONTROL), RT_DIALOG);
    const auto* start = static_cast<const uint8_t*>(LoadResource(nullptr, dialog));
    EXPECT_EQ(device::ResourceBytesFrom(start), SizeofResource(nullptr, dialog));
    EXPECT_EQ(device::ResourceBytesFrom(start + 10), SizeofResource(nullptr, dialog) - 10);
    int elsewhere = 0;
    EXPECT_EQ(device::ResourceBytesFrom(&elsewhere), 0u);
}

struct StringCase {
    const char* fault;
    UINT id;
    int bufferMax;
    int result;
    std::u16string text;
};

TEST(LoadString, CopiesTruncatesAndTerminates) {
    const StringCase cases[] = {
        {"first string of block 1", IDS_FIRST, 64, 5, u"First"},
        {"last slot of a block", IDS_FIFTEEN, 64, 7, u"Fifteen"},
        {"first slot of the next block", IDS_SIXTEEN, 64, 26, u"Sixteen, in the next block"},
        {"UTF-8 in the script becomes UTF-16", IDS_HEBREW, 64, 5, u"\u05E2\u05D1\u05E8\u05D9\u05EA"},
        {"doubled quotes and escapes", IDS_QUOTES, 64, 15, u"say \"hi\" \\ \"ok\""},
        {"exactly fits with its terminator", IDS_FILE, 5, 4, u"File"},
        {"one unit short: truncated", IDS_FILE, 4, 3, u"Fil"},
        {"room for the terminator only", IDS_FILE, 1, 0, u""},
        {"an empty string does not exist", IDS_EMPTY, 64, 0, u""},
        {"an id between strings of a block", 2, 64, 0, u""},
        {"a block that does not exist", 5000, 64, 0, u""},
    };
    for (const StringCase& c : cases) {
        WCHAR buffer[65];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(LoadStringW(nullptr, c.id, buffer, c.bufferMax), c.result) << c.fault;
        EXPECT_EQ(std::u16string(buffer), c.text) << c.fault;
        EXPECT_EQ(buffer[c.bufferMax], u'#') << c.fault << ": wrote past bufferMax";
    }
}

TEST(LoadString, BufferMaxZeroGivesTheStringInPlace) {
    const WCHAR* text = nullptr;
    const int length = LoadStringW(GetModuleHandleW(nullptr), IDS_LONG, reinterpret_cast<LPWSTR>(&text), 0);
    ASSERT_EQ(length, 36);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text, length), u"0123456789abcdefghijklmnopqrstuvwxyz");
    // It points into the resource itself: the same bytes every time.
    const WCHAR* again = nullptr;
    LoadStringW(nullptr, IDS_LONG, reinterpret_cast<LPWSTR>(&again), 0);
    EXPECT_EQ(again, text);
    EXPECT_GT(device::ResourceBytesFrom(text), 0u);
}

TEST(LoadString, DamagedBlockIsRefused) {
    // Block 1 whose first string claims 200 units of a 6-byte block.
    alignas(4) static const uint8_t damaged[] = {200, 0, 'a', 0, 'b', 0};
    const device::ResourceEntry entries[] = {{6, 1, damaged, sizeof damaged}};
    const device::ResourceTable table = {entries, 1};
    device::OverrideModuleResources(&table);
    WCHAR buffer[8] = u"xxxxxxx";
    const int result = LoadStringW(nullptr, 0, buffer, 8);
    device::OverrideModuleResources(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST(Module, InstanceIsFixedAndNamesTheExecutable) {
    HMODULE self = GetModuleHandleW(nullptr);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self, device::ModuleInstance());

    WCHAR path[1024];
    const DWORD length = GetModuleFileNameW(nullptr, path, 1024);
    ASSERT_GT(length, 0u);
    const std::u16string name(path, length);
    EXPECT_EQ(name[0], u'/');
    EXPECT_EQ(name.substr(name.size() - 9), u"/rc_tests");
    EXPECT_EQ(GetModuleFileNameW(self, path, 1024), length);
    EXPECT_EQ(GetModuleHandleW(u"rc_tests"), self);
    EXPECT_EQ(GetModuleHandleW(u"RC_TESTS.EXE"), self);
    EXPECT_EQ(GetModuleHandleW(u"other.dll"), nullptr);
}

TEST(Module, FileNameIsTruncatedAndTerminated) {
    WCHAR full[1024];
    const DWORD length = GetModuleFileNameW(nullptr, full, 1024);
    WCHAR shortBuffer[7] = u"######";
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(nullptr, shortBuffer, 5), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::u16string(shortBuffer), std::u16string(full, 4));
    EXPECT_EQ(shortBuffer[5], u'#');  // nothing written past the size given
    EXPECT_GT(length, 5u);
}

}  // namespace
