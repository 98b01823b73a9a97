#include "book/lesson_text.h"
#include "tools/bookc/book.h"
#include "tools/bookc/markup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Hebrew written in display order, as the tests' expectations are, into the letter code.
std::string Stored(const std::u32string& visual) {
    std::string bytes;
    for (char32_t c : visual) {
        if (c >= 0x05D0 && c <= 0x05EA) {
            bytes += static_cast<char>(0x61 + (c - 0x05D0));
        } else if (c == U'{') {
            bytes += '\x7E';
        } else {
            bytes += static_cast<char>(c);
        }
    }
    return bytes;
}

std::string Utf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bookc::LessonSource Parse(const std::string& source) { return bookc::ParseLesson("lesson01.txt", source); }

struct DisplayCase {
    std::u32string source;    // reading order, as a writer types it
    std::u32string expected;  // display order, left to right on the screen
    const char* fault;
};

const DisplayCase kDisplayCases[] = {
    {U"שלום עולם", U"םלוע םולש", "Hebrew runs right to left"},
    {U"מ-18 ל-25", U"25-ל 18-מ", "numbers keep their own order inside Hebrew"},
    {U"ענני CUMULUS גבוהים", U"םיהובג CUMULUS יננע", "a Latin word keeps its order"},
    {U"(כ-36,000 רגל)", U"(לגר 36,000-כ)", "brackets are mirrored and numbers with separators stay whole"},
    {U"[ראו איור 3]", U"[3 רויא ואר]", "square brackets are mirrored too"},
    {U"כלל {א}", U"{א} ללכ", "braces are mirrored and '{' gets its own byte"},
    {U"1. הערה", U"הרעה .1", "a leading number mark ends up at the right"},
    {U"CO2 ו-H2O", U"H2O-ו CO2", "Latin runs around Hebrew"},
};

TEST(Markup, DisplayOrderTable) {
    for (const DisplayCase& c : kDisplayCases) {
        SCOPED_TRACE(c.fault);
        const bookc::LessonSource lesson = Parse(Utf8(c.source) + "\n");
        ASSERT_EQ(lesson.records.size(), 1u);
        EXPECT_EQ(lesson.records[0].text, Stored(c.expected));
    }
}

struct RecordCase {
    std::string source;
    int style;
    int param;
    std::string text;  // stored bytes
    const char* fault;
};

const RecordCase kRecordCases[] = {
    {".title אב", 0xDC, 0x00, "\x62\x61", "title"},
    {".lead אב", 0xD2, 0x00, "\x62\x61", "small centred line"},
    {".center אב", 0xD1, 0x00, "\x62\x61", "centred paragraph"},
    {"אב", 0xB1, 0x00, "\x62\x61", "body paragraph"},
    {"אב\n  גד  \nה", 0xB1, 0x00, "\x65 \x64\x63 \x62\x61", "lines are trimmed and joined with one space"},
    {".rule 24%", 0xC7, 0xAC, "", "rule of 24 %"},
    {".rule 100%", 0xC7, 0xD2, "", "rule of the full width"},
    {".rule 2%", 0xC7, 161, "", "smallest percentage"},
    {".rule 190%", 0xC7, 255, "", "largest percentage"},
    {".rule 80px", 0xC7, 80, "", "rule in pixels"},
    {".para small bold align=left indent=4 hang=2 after plain : Plain, text.", 0x8A, 0x84, "Plain, text.",
     "general form, plain text in reading order"},
    {".para large align=centre : אב", 0x54, 0x00, "\x62\x61", "large centred letter code"},
    {".para : .אב", 0x31, 0x00, "\x62\x61.", "a text that starts with '.'"},
    {".para align=right indent=63 hang=3 :\nאב", 0x31, 0xFF, "\x62\x61", "options may end a line"},
    {".para plain : caf\xC3\xA9", 0x21, 0x00, "caf\xE9", "plain text is Latin-1"},
};

TEST(Markup, RecordTable) {
    for (const RecordCase& c : kRecordCases) {
        SCOPED_TRACE(c.fault);
        const bookc::LessonSource lesson = Parse(c.source + "\n");
        ASSERT_EQ(lesson.records.size(), 1u);
        EXPECT_EQ(lesson.records[0].style, c.style);
        EXPECT_EQ(lesson.records[0].param, c.param);
        EXPECT_EQ(lesson.records[0].text, c.text);
    }
}

TEST(Markup, NotesAndTheirContinuations) {
    const bookc::LessonSource lesson = Parse(".note 1. אב\n\n.note+ גד\n\n.note+ ה\n\n# a comment\n.para hang=1 continue : ו\n");
    ASSERT_EQ(lesson.records.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lesson.records[i].style, 0xB2);
        EXPECT_EQ(lesson.records[i].param, 0x40);
    }
    EXPECT_EQ(lesson.records[0].text, Stored(U"בא .1"));
    EXPECT_EQ(lesson.records[1].text, " " + Stored(U"דג")) << "the continuation's first stored byte is a space";
    EXPECT_EQ(lesson.records[2].text[0], ' ');
    EXPECT_EQ(lesson.records[3].style, 0x31);
    EXPECT_EQ(lesson.records[3].param, 0x40);
    EXPECT_EQ(lesson.records[3].text, " " + Stored(U"ו"));
}

TEST(Markup, LessonTextEndsWithThreeZeros) {
    const bookc::LessonSource lesson = Parse(".title א\n\nב\n");
    const Bytes text = bookc::LessonTextBytes(lesson);
    EXPECT_EQ(text, (Bytes{0xDC, 0, 0x61, 0, 0xB1, 0, 0x62, 0, 0, 0, 0}));
    EXPECT_EQ(CheckLessonText(text.data(), static_cast<int>(text.size())), 8);
    EXPECT_TRUE(lesson.hasTitle);
}

struct ErrorCase {
    std::string source;
    std::string where;    // "line:column"
    std::string message;  // a part of the message
};

const ErrorCase kLessonErrors[] = {
    {"ש\xD6\xB8לום", "1:2", "niqqud"},
    {"ענני cumulus", "1:6", "lower-case Latin letter"},
    {"אב\tגד", "1:3", "tab character"},
    {"אב ~", "1:4", "'~'"},
    {"צה\xD7\xB4ל", "1:3", "gershayim"},
    {"אב\xD6\xBEגד", "1:3", "maqaf"},
    {"אב \xE2\x80\x93 גד", "1:4", "dash"},
    {"אב 30\xC2\xB0", "1:6", "U+00B0"},
    {"\xD7\xA9\xFF", "1:2", "not UTF-8"},
    {"\xC0\xAF", "1:1", "not UTF-8"},
    {"א\n\n.foo ב", "3:1", "unknown directive '.foo'"},
    {"א\n\n.rule 25%", "3:7", "steps of 2 %"},
    {"א\n\n.rule 200%", "3:7", "2 to 190"},
    {"א\n\n.rule 0px", "3:7", "1 to 160"},
    {"א\n\n.rule wide", "3:7", "24% or 80px"},
    {"א\n\n.rule 24% ב", "3:11", "only its width"},
    {".note+ א", "1:1", "must follow a .note"},
    {"א\n\n.title ב", "3:1", "first paragraph"},
    {".title", "1:1", ".title needs a text"},
    {".para small large : א", "1:13", "both small and large"},
    {".para small", "1:12", "expected ':'"},
    {".para shiny : א", "1:7", "unknown .para option 'shiny'"},
    {".para indent=64 : א", "1:14", "0 to 63"},
    {".para hang=1 continue : א", "1:1", "must follow a paragraph with a hanging factor"},
    {".para plain : \xD7\x90", "1:15", "plain paragraph"},
    {".title א\n.lead ב", "2:1", "own paragraph"},
    {".note ABC DEF גד", "1:7", "hanging column"},
    {"# only a comment\n\n", "1:1", "no paragraphs"},
    // Shown alike either way round: copied out, the reader would read it the other way.
    {"לחץ QNH 1013 היום", "1:5", "\"QNH 1013\" shows on the screen as \"1013 QNH\" does"},
    {"ראו ו-(LOW) L כאן", "1:7", "the reader copies it out as \"ו-L (LOW)\": write it that way"},
};

TEST(Markup, LessonErrorTable) {
    for (const ErrorCase& c : kLessonErrors) {
        SCOPED_TRACE(c.source);
        try {
            Parse(c.source);
            ADD_FAILURE() << "accepted";
        } catch (const bookc::SourceError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("lesson01.txt:" + c.where + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
}

TEST(Markup, RefusesALessonOver65535BytesWhereItCrossesTheLimit) {
    std::string source;
    const std::string paragraph(1000, 'A');
    for (int i = 0; i < 70; ++i) source += paragraph + "\n\n";
    try {
        Parse(source);
        ADD_FAILURE() << "accepted";
    } catch (const bookc::SourceError& e) {
        // 65 paragraphs of 1,003 bytes and the 3 end bytes fit; the 66th does not.
        EXPECT_EQ(e.pos.line, 131);
        EXPECT_NE(std::string(e.what()).find("65,535"), std::string::npos);
    }
}

std::vector<bookc::LessonSource> TwoLessons() {
    return {Parse(".title אב\n\nג\n"), Parse("ד\n")};
}

TEST(Contents, EntriesHeadingsAndItems) {
    const Bytes contents = bookc::ParseContents(
        "contents.txt", "# comment\n.entry 1\n.entry 2 ה\n\n.heading 7 indent=0 ו\n.item indent=2 ז\n", TwoLessons());
    const Bytes expected = {0x01, 0x40, 0x81, 1, 0x62, 0x61, 0,  // lesson 1 by its title
                            0x02, 0x40, 0x81, 1, 0x65, 0,        // lesson 2 with its own text
                            0x07, 0x80, 0xC1, 0, 0x66, 0,        // a heading, open and shown
                            0x00, 0x00, 0x81, 2, 0x67, 0,        // a plain entry
                            0, 0, 0, 0, 0};
    EXPECT_EQ(contents, expected);
}

const ErrorCase kContentsErrors[] = {
    {".entry 3", "1:8", "1 to 2"},
    {".entry 2", "1:9", "no .title"},
    {".entry", "1:7", "expected a lesson number"},
    {".entry x1", "1:8", "expected a lesson number"},
    {".heading 2167 ח", "1:10", "bookmark group"},
    {".heading 1", "1:11", "needs a text"},
    {".item indent=99 ח", "1:14", "0 to 15"},
    {".chapter 1", "1:1", "expected .entry, .heading or .item"},
    {"# nothing\n", "1:1", "no entries"},
    {".entry 1 abc", "1:10", "lower-case Latin letter"},
};

TEST(Contents, ErrorTable) {
    for (const ErrorCase& c : kContentsErrors) {
        SCOPED_TRACE(c.source);
        try {
            bookc::ParseContents("contents.txt", c.source, TwoLessons());
            ADD_FAILURE() << "accepted";
        } catch (const bookc::SourceError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("contents.txt:" + c.where + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
}

// A scratch folder of book sources, removed afterwards.
class BookFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Named for the test and drawn at random: another build tree runs the same test at once.
        root = fs::temp_directory_path() /
               ("bookc-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(std::random_device{}()));
        fs::remove_all(root);
        fs::create_directories(root / "src");
    }
    void TearDown() override { fs::remove_all(root); }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(root / "src" / name, std::ios::binary) << text;
    }
    void WriteSmallBook() {
        Write("lesson01.txt", ".title אב\n\nג\n");
        Write("lesson02.txt", ".title דה\n\nו\n");
        Write("contents.txt", ".entry 1\n.entry 2\n");
    }
    // Runs the real executable, as the build does.
    int RunBookc(const std::string& arguments) {
        const std::string command = std::string("\"") + BOOKC_EXECUTABLE + "\" " + arguments + " 2> \"" +
                                    (root / "stderr").string() + "\"";
        const int result = std::system(command.c_str());
        std::ifstream in(root / "stderr");
        errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return result;
    }
    std::string Source() const { return (root / "src").string(); }
    std::string Output() const { return (root / "out").string(); }

    fs::path root;
    std::string errors;
};

TEST_F(BookFolder, CompilesEveryLessonAndTheContents) {
    WriteSmallBook();
    Write("notes.draft", "ignored: not a book source");
    const std::vector<bookc::CompiledResource> book = bookc::CompileBook(Source(), 2);
    ASSERT_EQ(book.size(), 3u);
    EXPECT_EQ(book[0].name, "lesson01.bin");
    EXPECT_EQ(book[2].name, "contents.bin");
    // Lesson numbers in the header, 1 and 255 for the contents.
    EXPECT_EQ(Bytes(book[1].bytes.begin() + 2, book[1].bytes.begin() + 6), (Bytes{0, 2, 0, 2}));
    EXPECT_EQ(Bytes(book[2].bytes.begin() + 2, book[2].bytes.begin() + 6), (Bytes{0, 1, 0, 255}));
}

TEST_F(BookFolder, MissingAndSurplusLessonsAreErrors) {
    WriteSmallBook();
    try {
        bookc::CompileBook(Source(), 3);
        ADD_FAILURE() << "a missing lesson was accepted";
    } catch (const bookc::SourceError& e) {
        EXPECT_NE(std::string(e.what()).find("lesson03.txt:1:1: lesson 3 is missing"), std::string::npos) << e.what();
    }
    try {
        bookc::CompileBook(Source(), 1);
        ADD_FAILURE() << "a lesson beyond the count was accepted";
    } catch (const bookc::SourceError& e) {
        EXPECT_NE(std::string(e.what()).find("lesson02.txt:1:1:"), std::string::npos) << e.what();
    }
}

TEST_F(BookFolder, ExecutableWritesAllOrNothing) {
    WriteSmallBook();
    ASSERT_EQ(RunBookc("--lessons 2 \"" + Source() + "\" \"" + Output() + "\""), 0) << errors;
    for (const char* name : {"lesson01.bin", "lesson02.bin", "contents.bin"}) EXPECT_TRUE(fs::exists(root / "out" / name));

    fs::remove_all(root / "out");
    Write("lesson02.txt", ".title דה\n\nשָׁ\n");
    EXPECT_NE(RunBookc("--lessons 2 \"" + Source() + "\" \"" + Output() + "\""), 0);
    EXPECT_NE(errors.find("lesson02.txt:3:2: niqqud"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(root / "out" / "lesson01.bin")) << "nothing may be written when a source has an error";

    WriteSmallBook();
    EXPECT_NE(RunBookc("\"" + Source() + "\" \"" + Output() + "\""), 0) << "the real book needs all 33 lessons";
    EXPECT_NE(errors.find("lesson03.txt:1:1: lesson 3 is missing"), std::string::npos) << errors;
}

}  // namespace
