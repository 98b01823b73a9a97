// The settings file's text form: what a person reads and edits, and what a damaged file gets.
#include "services/registry_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace device::services;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

std::vector<uint8_t> Utf16Bytes(const std::u16string& text, bool terminator = true) {
    std::vector<uint8_t> out;
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (terminator) out.insert(out.end(), {0, 0});
    return out;
}

void Put(RegStore& store, const std::u16string& key, const std::u16string& name, DWORD type,
         const std::vector<uint8_t>& data) {
    store.SetValue(key, name, type, data.data(), data.size());
}

// Every key and value of `a` is in `b` with the same spelling, type and bytes, and the reverse.
void ExpectSameStore(const RegStore& a, const RegStore& b) {
    ASSERT_EQ(a.Keys().size(), b.Keys().size());
    for (const auto& [folded, key] : a.Keys()) {
        const RegKey* other = b.FindKey(key.path);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->path, key.path);
        ASSERT_EQ(other->values.size(), key.values.size());
        for (size_t i = 0; i < key.values.size(); ++i) {
            EXPECT_EQ(other->values[i].name, key.values[i].name);
            EXPECT_EQ(other->values[i].type, key.values[i].type);
            EXPECT_EQ(other->values[i].data, key.values[i].data) << "value #" << i;
        }
    }
}

TEST(SettingsText, ReadsAsDocumented) {
    RegStore store;
    const uint8_t flags[4] = {0x40, 0x00, 0x14, 0xD1};
    store.SetValue(u"Software\\Ostwyn\\Tamberlune - 7", u"Flags", REG_DWORD, flags, 4);
    Put(store, u"Software\\Ostwyn\\Tamberlune - 7", u"FontName", REG_SZ, Utf16Bytes(u"Miriam CLM"));
    Put(store, u"Software\\Ostwyn\\Tamberlune - 7", u"Bookmarks", REG_BINARY, Bytes({5, 0, 12, 0, 0, 0}));
    const std::string text = SerializeSettings(store);
    EXPECT_NE(text.find("\n[Software\\Ostwyn\\Tamberlune - 7]\n"
                        "\"Flags\"=dword:d1140040\n"
                        "\"FontName\"=\"Miriam CLM\"\n"
                        "\"Bookmarks\"=hex:05,00,0c,00,00,00\n"),
              std::string::npos)
        << text;
}

// Whatever a program stores comes back byte for byte, however unusual.
TEST(SettingsText, EveryValueRoundTrips) {
    RegStore store;
    const std::u16string key = u"Software\\Ostwyn\\Tamberlune - 7";
    Put(store, key, u"quotes \"and\" \\backslashes\\", REG_SZ, Utf16Bytes(u"say \"hi\" C:\\dir\\"));
    Put(store, key, u"controls", REG_SZ, Utf16Bytes(u"tab\tnew\nline\rcr\x01\x1f\x7f end"));
    Put(store, key, u"hebrew \u05e9\u05dc\u05d5\u05dd", REG_SZ, Utf16Bytes(u"\u05de\u05e8\u05d9\u05dd \U0001F600"));
    Put(store, key, u"lone surrogates", REG_SZ, Utf16Bytes(std::u16string(u"a\xd800z\xdc00", 4)));
    Put(store, key, u"embedded nul", REG_SZ, Utf16Bytes(std::u16string(u"left\0right", 10)));
    Put(store, key, u"no terminator", REG_SZ, Utf16Bytes(u"abc", false));
    Put(store, key, u"odd size text", REG_SZ, Bytes({'a', 0, 'b'}));
    Put(store, key, u"empty text", REG_SZ, Bytes({0, 0}));
    Put(store, key, u"short dword", REG_DWORD, Bytes({1, 2, 3}));
    Put(store, key, u"empty binary", REG_BINARY, {});
    Put(store, key, u"multi string", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"a\0b\0", 4)));
    Put(store, key, u"type ffffffff", 0xFFFFFFFFu, Bytes({0xde, 0xad}));
    Put(store, key, u"", REG_SZ, Utf16Bytes(u"the default value"));
    Put(store, key, u"=[]; #", REG_DWORD, Bytes({0, 0, 0, 0}));
    std::vector<uint8_t> big(100000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    Put(store, key, u"big", REG_BINARY, big);
    Put(store, u"odd keys\\percent % sign\\bracket ] [x]\\control \x01\\ spaces ", u"v", REG_BINARY, Bytes({1}));
    Put(store, u"", u"at the root", REG_DWORD, Bytes({9, 0, 0, 0}));
    store.CreateKey(u"an empty key");

    const std::string text = SerializeSettings(store);
    RegStore back;
    ParseError error;
    ASSERT_TRUE(ParseSettings(text, &back, &error)) << "line " << error.line << ": " << error.message << "\n" << text;
    ExpectSameStore(store, back);
    EXPECT_EQ(SerializeSettings(back), text);
}

TEST(SettingsText, LongBinaryIsWrappedForReading) {
    RegStore store;
    Put(store, u"k", u"v", REG_BINARY, std::vector<uint8_t>(1000, 0xab));
    const std::string text = SerializeSettings(store);
    size_t longest = 0, start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        longest = std::max(longest, nl - start);
    EXPECT_LE(longest, 80u);
}

TEST(SettingsText, KeysAndNamesIgnoreAsciiCaseAndKeepFirstSpelling) {
    RegStore store;
    Put(store, u"Software\\Ostwyn", u"FullScreen", REG_DWORD, Bytes({1, 0, 0, 0}));
    Put(store, u"SOFTWARE\\ostwyn", u"fullscreen", REG_DWORD, Bytes({0, 0, 0, 0}));
    ASSERT_EQ(store.Keys().size(), 1u);
    const RegKey* key = store.FindKey(u"software\\OSTWYN");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->path, u"Software\\Ostwyn");
    ASSERT_EQ(key->values.size(), 1u);
    EXPECT_EQ(key->values[0].name, u"FullScreen");
    EXPECT_EQ(key->values[0].data, Bytes({0, 0, 0, 0}));
    // Only ASCII letters fold: Hebrew or accented names stay distinct from look-alikes.
    Put(store, u"Software\\Ostwyn", u"\u00c9", REG_DWORD, Bytes({1, 0, 0, 0}));
    Put(store, u"Software\\Ostwyn", u"\u00e9", REG_DWORD, Bytes({2, 0, 0, 0}));
    EXPECT_EQ(store.FindKey(u"Software\\Ostwyn")->values.size(), 3u);
}

TEST(SettingsText, KeyAboveAListedKeyExists) {
    RegStore store;
    store.CreateKey(u"Software\\Ostwyn\\Tamberlune - 7");
    EXPECT_TRUE(store.KeyExists(u"software"));
    EXPECT_TRUE(store.KeyExists(u"software\\ostwyn"));
    EXPECT_TRUE(store.KeyExists(u""));
    EXPECT_FALSE(store.KeyExists(u"Software\\Ostwyn\\Tamberlune"));  // a prefix of a name is not a key
    EXPECT_FALSE(store.KeyExists(u"Software\\Ostwyn\\Tamberlune - 7\\deeper"));
}

// What a person editing the file by hand may reasonably write.
TEST(SettingsText, AcceptsHandEditing) {
    const std::string text =
        "\xEF\xBB\xBF# a comment\r\n"
        "; another\r\n"
        "\r\n"
        "  [Software\\Ostwyn]   \r\n"
        "  \"FullScreen\" = DWORD:1\r\n"
        "\"Gutter\"=dword:0000000A\n"
        "\"Bytes\"=HEX: 1, 2 ,ff,\\\n"
        "      0A\n"
        "[software\\OSTWYN]\n"
        "\"Name\"=\"\\u05e9 ok\"\n"
        "\"Typed\"=hex(7):61,00,00,00\n";
    RegStore store;
    ParseError error;
    ASSERT_TRUE(ParseSettings(text, &store, &error)) << "line " << error.line << ": " << error.message;
    ASSERT_EQ(store.Keys().size(), 1u);
    EXPECT_EQ(store.FindValue(u"Software\\Ostwyn", u"FullScreen")->data, Bytes({1, 0, 0, 0}));
    EXPECT_EQ(store.FindValue(u"Software\\Ostwyn", u"Gutter")->data, Bytes({10, 0, 0, 0}));
    EXPECT_EQ(store.FindValue(u"Software\\Ostwyn", u"Bytes")->data, Bytes({1, 2, 0xff, 0x0a}));
    EXPECT_EQ(store.FindValue(u"Software\\Ostwyn", u"Name")->data, Utf16Bytes(u"\u05e9 ok"));
    EXPECT_EQ(store.FindValue(u"Software\\Ostwyn", u"Typed")->type, 7u);
}

struct BrokenCase {
    const char* fault;
    std::string text;
    size_t line;
};

// A file with any of these faults is refused whole, naming the line, never half-read.
TEST(SettingsText, RefusesDamagedFiles) {
    const std::string key = "[Software\\Ostwyn\\Tamberlune - 7]\n";
    const std::vector<BrokenCase> cases = {
        {"value before any key", "\"Flags\"=dword:1\n", 1},
        {"truncated in a name", key + "\"Fla", 2},
        {"truncated in a type", key + "\"Flags\"=dwo", 2},
        {"truncated in text", key + "\"FontName\"=\"Miri", 2},
        {"missing '='", key + "\"Flags\" dword:1\n", 2},
        {"bad hex byte", key + "\"B\"=hex:05,0g\n", 2},
        {"three hex digits", key + "\"B\"=hex:123\n", 2},
        {"hex list ending in a comma", key + "\"B\"=hex:01,\n", 2},
        {"missing comma", key + "\"B\"=hex:01 02\n", 2},
        {"continuation past the end", key + "\"B\"=hex:01,\\\n", 2},
        {"dword of nine digits", key + "\"F\"=dword:123456789\n", 2},
        {"dword without digits", key + "\"F\"=dword:\n", 2},
        {"dword with junk", key + "\"F\"=dword:12zz\n", 2},
        {"unknown type", key + "\"F\"=qword:1\n", 2},
        {"unquoted text", key + "\"F\"=Miriam\n", 2},
        {"bad type number", key + "\"F\"=hex(1g):00\n", 2},
        {"junk after text", key + "\"F\"=\"a\" b\n", 2},
        {"unknown escape", key + "\"F\"=\"\\q\"\n", 2},
        {"short \\u escape", key + "\"F\"=\"\\u12\"\n", 2},
        {"raw control character", key + "\"F\"=\"a\x01\"\n", 2},
        {"key without ']'", "[Software\\Ostwyn\n", 1},
        {"empty key component", "[Software\\\\Ostwyn]\n", 1},
        {"trailing backslash", "[Software\\]\n", 1},
        {"bad % escape", "[100%]\n", 1},
        {"key component too long", "[" + std::string(256, 'k') + "]\n", 1},
        {"value twice", key + "\"Flags\"=dword:1\n\"FLAGS\"=dword:2\n", 3},
        {"value twice across repeated keys", key + "\"Flags\"=dword:1\n" + key + "\"flags\"=dword:2\n", 4},
        {"binary junk", std::string("\x89PNG\r\n\x1a\n\x01\x02", 10), 1},
        {"NUL byte", key + std::string("\"F\"=dword:1\0\n", 13), 2},
        {"invalid UTF-8", key + "\"F\"=\"\xc3\x28\"\n", 2},
        {"overlong UTF-8", key + "\"F\"=\"\xc0\xaf\"\n", 2},
        {"stray line", key + "Flags=1\n", 2},
        {"huge junk line", key + std::string(5u << 20, 'x') + "\n", 2},
        {"name too long", key + "\"" + std::string(16384, 'n') + "\"=dword:1\n", 2},
    };
    for (const BrokenCase& c : cases) {
        RegStore store;
        store.CreateKey(u"untouched");
        ParseError error;
        EXPECT_FALSE(ParseSettings(c.text, &store, &error)) << c.fault;
        EXPECT_EQ(error.line, c.line) << c.fault << ": " << error.message;
        EXPECT_FALSE(error.message.empty()) << c.fault;
        EXPECT_TRUE(store.FindKey(u"untouched")) << c.fault << ": a refused file must not replace the store";
    }
}

TEST(SettingsText, HugeValuesAndLinesAreRead) {
    RegStore store;
    std::vector<uint8_t> big(MaxValueDataBytes);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i ^ (i >> 9));
    Put(store, u"k", u"largest", REG_BINARY, big);
    Put(store, u"k", u"long text", REG_SZ, Utf16Bytes(std::u16string(1u << 20, u'\u05d0')));
    const std::string text = SerializeSettings(store);
    RegStore back;
    ParseError error;
    ASSERT_TRUE(ParseSettings(text, &back, &error)) << error.message;
    ExpectSameStore(store, back);

    // The same binary on one line, as someone's script might write it.
    std::string oneLine = "[k]\n\"v\"=hex:";
    for (size_t i = 0; i < 1000000; ++i) oneLine += i ? ",5a" : "5a";
    oneLine += "\n";
    ASSERT_TRUE(ParseSettings(oneLine, &back, &error)) << error.message;
    EXPECT_EQ(back.FindValue(u"k", u"v")->data.size(), 1000000u);
}

TEST(SettingsText, RefusesValueOverTheLimit) {
    std::string text = "[k]\n\"v\"=hex:";
    text.reserve(3 * (MaxValueDataBytes + 1) + 32);
    for (size_t i = 0; i <= MaxValueDataBytes; ++i) text += i ? ",00" : "00";
    text += "\n";
    RegStore store;
    ParseError error;
    EXPECT_FALSE(ParseSettings(text, &store, &error));
    EXPECT_EQ(error.line, 2u);
}

TEST(SettingsText, SplitsKeyPaths) {
    std::vector<std::u16string> parts;
    EXPECT_TRUE(SplitKeyPath(u"", &parts));
    EXPECT_TRUE(parts.empty());
    EXPECT_TRUE(SplitKeyPath(u"a\\b c\\d", &parts));
    EXPECT_EQ(parts, (std::vector<std::u16string>{u"a", u"b c", u"d"}));
    EXPECT_FALSE(SplitKeyPath(u"\\a", &parts));
    EXPECT_FALSE(SplitKeyPath(u"a\\", &parts));
    EXPECT_FALSE(SplitKeyPath(u"a\\\\b", &parts));
    EXPECT_TRUE(SplitKeyPath(std::u16string(255, u'x'), &parts));
    EXPECT_FALSE(SplitKeyPath(std::u16string(256, u'x'), &parts));
}

}  // namespace
