// The book's notes as a reader meets them in real fonts: every mark whole in its column, and
// the blank line after every note, continued or not.
#include "flow_fixture.h"

#include "tests/view/drawn_run.h"

namespace {

class Notes : public FlowTest {
protected:
    void StartWith(const char16_t* face, int size, int lesson) {
        device::services::ResetSettingsStoreForTesting();
        std::remove(registry_.c_str());
        SeedString(u"FontName", face);
        if (size) SeedNumber(u"FontSize", size);
        SeedNumber(u"Lesson", lesson);
        Start();
        ASSERT_NE(g_app.view, nullptr);
        ASSERT_GT(g_app.view->lineCount, 0);
    }

    // The stored bytes of a letter-code line's hanging mark: after its slice and the spaces
    // behind it, to the end of the paragraph.
    static std::string MarkOf(const LineRecord& line) {
        const char* p = reinterpret_cast<const char*>(g_app.view->text) + line.textOffset + line.length;
        while (*p == ' ') ++p;
        return p;
    }

    // The screen's pixels of a line's hanging column, the line made the page's top one.
    std::vector<COLORREF> ShownColumn(int index) {
        ReadingView* view = g_app.view;
        int visual = 0;
        for (int i = 0; i < index; ++i) visual += view->lines[i].flags & StyleSpaceAfter ? 2 : 1;
        const LineRecord line = view->lines[index];
        session->Run([&] {
            view->topLine = static_cast<uint16_t>(std::min<int>(visual, view->maxTopLine));
            RedrawNow(g_app.mainWindow, PaintAll);
        });
        int y = view->top, v = 0;
        for (int i = 0; i < index; ++i) {
            const int slots = view->lines[i].flags & StyleSpaceAfter ? 2 : 1;
            for (int s = 0; s < slots; ++s, ++v)
                if (v >= view->topLine) y += view->lines[i].height;
        }
        return Region(line.x + line.width, y, line.hangWidth, line.height);
    }
    std::vector<COLORREF> Region(int left, int top, int width, int height) {
        const POINT origin = Origin(g_app.mainWindow);
        std::vector<COLORREF> pixels;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) pixels.push_back(session->Pixel(origin.x + x, origin.y + y));
        return pixels;
    }

    // The whole mark drawn right-aligned in a column of the line's size, in the line's font
    // and colour, on white.
    std::vector<COLORREF> WholeMark(const LineRecord& line, const std::string& mark) {
        std::vector<COLORREF> pixels;
        session->Run([&] {
            pixels = DrawnRun(g_app.fontSettings, line.flags & StyleFontKey, true, mark, line.hangWidth, line.height,
                              line.hangWidth, RGB(0, 0, 128), RGB(255, 255, 255));
        });
        return pixels;
    }
};

// Lesson 25's notes 1 to 18 in faces and sizes where the mark once lost its beginning to a
// column of 1.5 of the font's widest characters.
TEST_F(Notes, EveryMarkStandsWholeInItsColumnAndTheNotesLineUp) {
    struct Case {
        const char16_t* face;
        int size;
        const char* fault;
    } cases[] = {
        {u"Yehuda CLM", 0, "note 18 showed \"1.\" at the default size"},
        {u"Ellinia CLM", 16, "notes 10 to 18 showed \"1.\""},
        {u"Miriam Mono CLM", 0, "every mark showed only \".\""},
        {u"Miriam CLM", 14, "a face whose column always held the marks"},
        {u"David CLM", 72, "the largest offered size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        StartWith(c.face, c.size, 25);
        const ReadingView* view = g_app.view;
        int hanging = 0, column = 0, last = -1;
        for (int i = 0; i < view->lineCount; ++i) {
            const LineRecord& line = view->lines[i];
            if (!line.hangWidth) continue;
            ++hanging;
            if (!column) column = line.hangWidth;
            EXPECT_EQ(line.hangWidth, column) << "line " << i << ": the notes line up";
            last = i;
        }
        EXPECT_EQ(hanging, 18) << "notes 1 to 18 each open a column";
        ASSERT_GE(last, 0);
        const std::string mark = MarkOf(view->lines[last]);
        EXPECT_EQ(mark, ".18") << "the last note's mark, stored in display order";
        const LineRecord line = view->lines[last];
        const std::vector<COLORREF> shown = ShownColumn(last), whole = WholeMark(line, mark);
        ASSERT_EQ(shown.size(), whole.size());
        int differing = 0;
        for (size_t k = 0; k < shown.size(); ++k) differing += shown[k] != whole[k];
        EXPECT_EQ(differing, 0) << "pixels of the column that differ from all of \".18\"";
        EXPECT_EQ(Exit(), 0);
    }
}

// Every note and every other paragraph with a blank line after it keeps that line, in all the
// lessons, also when its last line ends just before spaces left over (a continued note's
// leading space is its last byte in reading order).
TEST_F(Notes, EveryParagraphKeepsItsBlankLine) {
    for (const char16_t* face : {u"Aharoni CLM", u"Miriam CLM", u"David CLM"}) {
        SCOPED_TRACE(std::string(face, face + std::char_traits<char16_t>::length(face)));
        StartWith(face, 0, 1);
        for (int lesson = 1; lesson <= 33; ++lesson) {
            SCOPED_TRACE("lesson " + std::to_string(lesson));
            ASSERT_EQ(g_app.lesson, lesson);
            const ReadingView* view = g_app.view;
            // Paragraphs that produce a line and ask for a blank one after it.
            std::vector<int> wanted;  // the text offset each such paragraph ends at
            int lastEnd = 0;
            for (const BYTE* record = view->text; *record; record = NextRecord(record)) {
                const char* t = reinterpret_cast<const char*>(record + 2);
                const int length = static_cast<int>(std::strlen(t));
                const bool producesLine = IsRuleRecord(record[0]) ? record[1] != 0
                                                                  : std::string(t).find_first_not_of(' ') != std::string::npos;
                const int end = static_cast<int>(record + 2 + length - view->text);
                if (producesLine) lastEnd = end;
                if (producesLine && (record[0] & StyleSpaceAfter)) wanted.push_back(end);
            }
            if (!wanted.empty() && wanted.back() == lastEnd) wanted.pop_back();  // not after the text's last line
            int blanks = 0;
            for (int i = 0; i < view->lineCount; ++i) blanks += (view->lines[i].flags & StyleSpaceAfter) != 0;
            EXPECT_EQ(blanks, static_cast<int>(wanted.size()));
            EXPECT_EQ(view->visualLineCount, view->lineCount + static_cast<int>(wanted.size()));
            Command(IDM_NEXT_ARTICLE);
        }
        EXPECT_EQ(Exit(), 0);
    }
}

}  // namespace
