// The resource compiler itself: what it refuses, with which line and words, and the exact
// bytes of the layouts whose readers live elsewhere.
#include "compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

class Scripts : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("tamberlune_rc_test_" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string Write(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    rc::Compilation Compile(const std::string& script, const std::vector<std::string>& includes = {}) {
        return rc::CompileScript(Write("script.rc", script), includes);
    }
    // The message of the error the script stops at, "" when it compiles.
    std::string ErrorOf(const std::string& script) {
        try {
            Compile(script);
        } catch (const rc::CompileError& error) {
            return rc::FormatError(error);
        }
        return "";
    }
    std::vector<uint8_t> Only(const std::string& script) {
        const rc::Compilation result = Compile(script);
        EXPECT_EQ(result.resources.size(), 1u);
        return result.resources.empty() ? std::vector<uint8_t>() : result.resources[0].data;
    }
    fs::path dir_;
};

struct BadScript {
    const char* fault;
    const char* script;
    int line;
    const char* message;
};

TEST_F(Scripts, ErrorsNameTheLineAndWhatWasExpected) {
    Write("fake.bmp", "this is text, not a bitmap");
    const BadScript cases[] = {
        {"missing comma", "1 MENU\nBEGIN\n  MENUITEM \"Open\" 100\nEND\n", 3,
         "expected ',' after the menu item's text, found the number 100"},
        {"undefined resource name", "\n\nIDD_MISSING DIALOG 0, 0, 10, 10\nBEGIN\nEND\n", 3, "'IDD_MISSING' is not defined"},
        {"undefined name in a style", "1 DIALOG 0, 0, 10, 10\nSTYLE WS_POPUP | WS_NOSUCH\nBEGIN\nEND\n", 2,
         "'WS_NOSUCH' is not defined: expected the dialog's style"},
        {"unknown control statement", "1 DIALOG 0, 0, 10, 10\nBEGIN\n  BUTTON \"x\", 1, 0, 0, 1, 1\nEND\n", 3,
         "expected a control statement"},
        {"control missing its class", "1 DIALOG 0, 0, 10, 10\nBEGIN\n  CONTROL \"x\", 1, 0x80, 0, 0, 1, 1\nEND\n", 3,
         "expected the control's class"},
        {"END missing at the end of the file", "1 MENU\nBEGIN\n  MENUITEM \"a\", 1\n", 3,
         "expected MENUITEM, POPUP or END in the menu, found the end of the file"},
        {"unknown resource type", "1 CURSOR \"a.cur\"\n", 1, "expected a resource type"},
        {"unterminated string", "1 RCDATA\nBEGIN\n  \"abc\nEND\n", 3, "unterminated string"},
        {"WORD overflow", "1 RCDATA\nBEGIN\n  1,\n  70000\nEND\n", 4, "70000 does not fit in a WORD"},
        {"data items without a comma", "1 RCDATA { 1 2 }\n", 1, "expected ',' or END after a data value"},
        {"duplicate resource", "1 RCDATA { 1 }\n\n1 RCDATA { 2 }\n", 3, "RCDATA 1 is already defined at"},
        {"duplicate string", "STRINGTABLE\nBEGIN\n  5 \"a\"\n  5 \"b\"\nEND\n", 4, "string 5 is already defined at"},
        {"resource id 0", "0 RCDATA { 1 }\n", 1, "0 is out of range for a resource id"},
        {"coordinate out of range", "1 DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"x\", 1, 40000, 0, 1, 1\nEND\n", 3,
         "40000 is out of range for LTEXT's x"},
        {"missing file", "1 BITMAP \"nope.bmp\"\n", 1, "cannot find 'nope.bmp'"},
        {"file that is not a bitmap", "\n1 BITMAP \"fake.bmp\"\n", 2, "'fake.bmp': not a BMP file"},
        {"file that is not an icon", "1 ICON \"fake.bmp\"\n", 1, "not an icon file"},
        {"DS_SETFONT without FONT", "1 DIALOGEX 0, 0, 10, 10\nSTYLE DS_SETFONT\nBEGIN\nEND\n", 1,
         "DS_SETFONT but the dialog has no FONT"},
        {"empty pop-up", "1 MENU\nBEGIN\n  POPUP \"x\"\n  BEGIN\n  END\nEND\n", 3, "the pop-up has no items"},
        {"bad menu option", "1 MENU\nBEGIN\n  MENUITEM \"x\", 1, BOLD\nEND\n", 3, "expected a menu item option"},
        {"lower-case VIRTKEY letter", "1 ACCELERATORS\nBEGIN\n  \"d\", 5, VIRTKEY\nEND\n", 3, "must be upper case"},
        {"CONTROL on an ASCII key", "1 ACCELERATORS\nBEGIN\n  \"d\", 5, CONTROL\nEND\n", 3,
         "SHIFT and CONTROL apply only to VIRTKEY"},
        {"two characters as a key", "1 ACCELERATORS\nBEGIN\n  \"ab\", 5\nEND\n", 3, "one character"},
        {"function-like macro", "#define F(x) x\n", 1, "takes parameters"},
        {"#if without #endif", "#if 1\n1 RCDATA { 1 }\n", 1, "#if without #endif"},
        {"#else twice", "#if 0\n#else\n#else\n#endif\n", 3, "#else after #else"},
        {"unknown directive", "\n#frobnicate\n", 2, "unknown directive '#frobnicate'"},
        {"#error", "#ifndef NEEDED\n#error NEEDED must be defined\n#endif\n", 2, "#error NEEDED must be defined"},
        {"malformed number", "1 RCDATA { 12ab }\n", 1, "malformed number '12ab'"},
        {"invalid UTF-8", "STRINGTABLE\nBEGIN\n  1 \"\xC3\x28\"\nEND\n", 3, "invalid UTF-8"},
        {"comment never closed", "1 RCDATA { 1 }\n/* open\n\n", 2, "comment opened here is not closed"},
        {"division by zero", "1 RCDATA { 4 / (2 - 2) }\n", 1, "division by zero"},
    };
    for (const BadScript& c : cases) {
        const std::string error = ErrorOf(c.script);
        const std::string where = (dir_ / "script.rc").string() + ":" + std::to_string(c.line) + ": error: ";
        EXPECT_EQ(error.rfind(where, 0), 0u) << c.fault << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.fault << ": " << error;
    }
}

TEST_F(Scripts, ErrorsInAnIncludedFileNameThatFile) {
    Write("ids.h", "#define IDD_A 1\n#define IDD_B 2\n#define IDD_A 3\n");
    const std::string error = ErrorOf("#include \"ids.h\"\n");
    EXPECT_EQ(error.rfind((dir_ / "ids.h").string() + ":3: error: 'IDD_A' redefined", 0), 0u) << error;
    EXPECT_NE(error.find("ids.h:1)"), std::string::npos) << error;
}

TEST_F(Scripts, IncludesAreFoundBesideTheScriptThenInTheIncludeFolders) {
    Write("inc/shared.h", "#pragma once\n#define SHARED 7\n");
    Write("inc/shared.bin", "xyz");
    Write("local.h", "#ifndef LOCAL_H\n#define LOCAL_H\n#include <shared.h>\n#define LOCAL (SHARED + 1)\n#endif\n");
    const rc::Compilation result = Compile(
        "#include \"local.h\"\n#include \"local.h\"\n#include \"shared.h\"\n"
        "LOCAL RCDATA { SHARED }\nSHARED RCDATA \"shared.bin\"\n",
        {(dir_ / "inc").string()});
    ASSERT_EQ(result.resources.size(), 2u);
    EXPECT_EQ(result.resources[0].id, 7);
    EXPECT_EQ(result.resources[0].data, std::vector<uint8_t>({'x', 'y', 'z'}));
    EXPECT_EQ(result.resources[1].id, 8);
    EXPECT_EQ(result.resources[1].data, std::vector<uint8_t>({7, 0}));
    // Everything read is a dependency of the output, each once.
    std::vector<std::string> names;
    for (const std::string& path : result.dependencies) names.push_back(fs::path(path).filename().string());
    EXPECT_EQ(names, std::vector<std::string>({"script.rc", "local.h", "shared.h", "shared.bin"}));
}

TEST_F(Scripts, MenuTemplateBytes) {
    const std::vector<uint8_t> expected = {
        0, 0, 0, 0,                    // version 0, no extra header
        0x10, 0, 'A', 0, 0, 0,         // POPUP "A": MF_POPUP, no id
        0x88, 0, 5, 0, 'B', 0, 0, 0,   // MENUITEM "B", 5, CHECKED: last of the pop-up
        0x80, 0, 0, 0, 0, 0,           // MENUITEM SEPARATOR: last of the menu
    };
    EXPECT_EQ(Only("1 MENU\nBEGIN\n POPUP \"A\"\n BEGIN\n  MENUITEM \"B\", 5, CHECKED\n END\n"
                   " MENUITEM SEPARATOR\nEND\n"),
              expected);
}

TEST_F(Scripts, StringBlockBytes) {
    std::vector<uint8_t> expected(30, 0);  // the 15 other slots of block 2 (ids 16 to 31), empty
    expected.insert(expected.begin() + 2, {2, 0, 'h', 0, 'i', 0});
    EXPECT_EQ(Only("STRINGTABLE\nBEGIN\n  17, \"hi\"\nEND\n"), expected);
    EXPECT_EQ(Compile("STRINGTABLE { 17 \"hi\" }").resources[0].id, 2);
}

TEST_F(Scripts, DialogTemplateBytes) {
    const std::vector<uint8_t> expected = {
        1, 0, 0xFF, 0xFF,              // DLGTEMPLATEEX
        0, 0, 0, 0,                    // help id
        0, 0, 0, 0,                    // extended style
        0x40, 0, 0xC0, 0x80,           // WS_POPUP | WS_CAPTION | DS_SETFONT
        1, 0, 1, 0, 2, 0, 3, 0, 4, 0,  // one control; 1, 2, 3 x 4
        0, 0, 0, 0, 'T', 0, 0, 0,      // no menu, no class, "T"
        8, 0, 0, 0, 0, 1,              // 8 points, weight 0, not italic, DEFAULT_CHARSET
        'S', 0, 0, 0,                  // "S", which ends on a DWORD boundary
        0, 0, 0, 0,                    // help id
        0, 0, 0, 0,                    // extended style
        0, 0, 0x02, 0x50,              // WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT
        5, 0, 6, 0, 7, 0, 8, 0,        // 5, 6, 7 x 8
        0xFF, 0xFF, 0xFF, 0xFF,        // id -1 as a DWORD
        0xFF, 0xFF, 0x82, 0,           // Static
        'x', 0, 0, 0,                  // "x"
        0, 0,                          // no creation data
    };
    EXPECT_EQ(Only("1 DIALOGEX 1, 2, 3, 4\nSTYLE WS_POPUP | WS_CAPTION\nCAPTION \"T\"\nFONT 8, \"S\"\n"
                   "BEGIN\n  LTEXT \"x\", -1, 5, 6, 7, 8\nEND\n"),
              expected);
}

TEST_F(Scripts, IconImagesGetTheirOwnIds) {
    // A 1 x 1, 1-bit icon image: header, two colours, one row of colour, one row of mask.
    std::string image(40, '\0');
    image[0] = 40;
    image[4] = 1;
    image[8] = 2;
    image[12] = 1;
    image[14] = 1;
    image += std::string(8, '\0') + std::string(4, '\0') + std::string(4, '\0');
    std::string file = std::string("\0\0\1\0\1\0", 6) + std::string("\1\1\2\0\0\0\0\0", 8);
    file += static_cast<char>(image.size());
    file += std::string("\0\0\0", 3) + std::string("\x16\0\0\0", 4) + image;
    Write("one.ico", file);
    const rc::Compilation result = Compile("5 ICON \"one.ico\"\n6 ICON \"one.ico\"\n");
    ASSERT_EQ(result.resources.size(), 4u);
    EXPECT_EQ(result.resources[0].type, 3);  // RT_ICON 1 and 2, one per group
    EXPECT_EQ(result.resources[0].id, 1);
    EXPECT_EQ(result.resources[1].id, 2);
    const std::vector<uint8_t>& group = result.resources[3].data;  // RT_GROUP_ICON 6
    ASSERT_EQ(group.size(), 20u);
    EXPECT_EQ(group[4], 1);     // one image
    EXPECT_EQ(group[6], 1);     // 1 x 1
    EXPECT_EQ(group[10], 1);    // planes, from the image's header where the file has 0
    EXPECT_EQ(group[12], 1);    // bit count, likewise
    EXPECT_EQ(group[14], image.size());
    EXPECT_EQ(group[18], 2);    // the image id
}

}  // namespace
