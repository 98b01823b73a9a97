// The rules behind the controls, apart from any window: the edit's text model, the scroll
// bar's geometry and the message box's layout.
#include "controls/edit_model.h"
#include "controls/scroll_model.h"
#include "device/msgbox.h"
#include "msgbox/msgbox_layout.h"

#include <gtest/gtest.h>

namespace {

using device::edit::Model;
using Undo = Model::UndoMode;

// Each row starts from a fresh Model holding the five characters of "hello", so no row inherits a
// selection from the one before. In the row 4, 1 the selection reads back as 1..4 while the caret
// stands at 1, so the order of the arguments survives only in the caret.
TEST(EditModel, SetSelFollowsTheDocumentedArguments) {
    struct Case {
        int start, end;
        int selStart, selEnd, caret;
        const char* fault;
    } cases[] = {
        {0, -1, 0, 5, 5, "0, -1 selects everything"},
        {4, 1, 1, 4, 1, "start past end: the lower is the start, the caret goes to end"},
        {2, 99, 2, 5, 5, "end past the text is its end"},
        {3, 3, 3, 3, 3, "an empty selection places the caret"},
    };
    for (const Case& c : cases) {
        Model m;
        m.SetText(u"hello");
        m.SetSel(c.start, c.end);
        EXPECT_EQ(m.SelStart(), c.selStart) << c.fault;
        EXPECT_EQ(m.SelEnd(), c.selEnd) << c.fault;
        EXPECT_EQ(m.Caret(), c.caret) << c.fault;
    }
    Model m;
    m.SetText(u"hello");
    m.SetSel(1, 4);
    // The call before left the caret at 4, its end argument, so dropping the selection leaves an
    // empty one there. The 0 passed as end has no effect when start is -1.
    m.SetSel(-1, 0);
    EXPECT_FALSE(m.HasSelection()) << "start -1 drops the selection";
    EXPECT_EQ(m.Caret(), 4) << "and keeps the caret";
}

TEST(EditModel, ReplaceKeepsWithinTheLimitAndLeavesTheCaretAfterTheText) {
    Model m;
    m.SetLimit(5);
    m.SetText(u"abc");
    m.SetSel(3, 3);
    // Three characters are in and the limit is five, so only "de" of "defg" goes in. A false
    // return therefore does not mean that the text is unchanged.
    EXPECT_FALSE(m.Replace(u"defg", Undo::Record)) << "only part of it fits";
    EXPECT_EQ(m.Text(), u"abcde");
    EXPECT_EQ(m.Caret(), 5);
    // The text is now full. The selected characters are taken off before the new ones are counted,
    // 5 - 2 + 2 = 5, so a full model still takes a replacement of equal length.
    m.SetSel(0, 2);
    EXPECT_TRUE(m.Replace(u"xy", Undo::Record)) << "replacing two by two stays within the limit";
    EXPECT_EQ(m.Text(), u"xycde");
    EXPECT_EQ(m.Caret(), 2);
    // Zero stands for the default limit and not for a model that accepts nothing.
    m.SetLimit(0);
    EXPECT_EQ(m.Limit(), device::edit::DefaultLimit);
}

// There is one undo step, and Undo exchanges the text with it: a second call goes forward again
// and not further back. Undo::Record makes a step of its own, Undo::Join extends a run of typing,
// and Undo::Forget changes the text and leaves nothing to undo.
TEST(EditModel, UndoRestoresAndRedoesAndTypingIsOneStep) {
    Model m;
    m.SetText(u"base");
    EXPECT_FALSE(m.CanUndo()) << "WM_SETTEXT leaves nothing to undo";
    m.SetSel(4, 4);
    m.Replace(u"!", Undo::Record);
    EXPECT_TRUE(m.Undo());
    EXPECT_EQ(m.Text(), u"base");
    EXPECT_TRUE(m.Undo()) << "undoing again redoes";
    EXPECT_EQ(m.Text(), u"base!");

    // The four letters arrive in separate calls, as keystrokes do. The first must open a new step
    // and not join the recorded "!", or the Undo below would take the text back to "base".
    for (char16_t c : std::u16string(u"שלום")) m.Replace(std::u16string(1, c), Undo::Join);
    EXPECT_EQ(m.Text(), u"base!שלום");
    m.Undo();
    EXPECT_EQ(m.Text(), u"base!") << "a run of typing undoes as one";

    m.Replace(u"x", Undo::Forget);
    EXPECT_FALSE(m.CanUndo()) << "a replacement without undo empties the undo step";
}

// In "a\r\nb" the CR is at 1, the LF at 2 and the b at 3. Deleting back from 3 and forward from 1
// must both remove the two characters together, since removing one would leave half a line break
// in the text.
TEST(EditModel, LineBreaksAreDeletedWhole) {
    Model m;
    m.SetText(u"a\r\nb");
    m.SetSel(3, 3);
    EXPECT_TRUE(m.DeleteBack());
    EXPECT_EQ(m.Text(), u"ab");
    m.SetText(u"a\r\nb");
    m.SetSel(1, 1);
    EXPECT_TRUE(m.DeleteForward());
    EXPECT_EQ(m.Text(), u"ab");
    m.SetText(u"a\r\nb");
    // Position 2 lies between CR and LF, so the caret is moved back to 1, before the pair.
    m.SetSel(2, 2);
    EXPECT_EQ(m.Caret(), 1) << "the caret never stands inside CR LF";
}

using device::scroll::Geometry;
using device::scroll::Part;
using device::scroll::Range;

// The bar is 13 wide, so each arrow is a 13-pixel square: 0..13 and 100..113. That leaves a track
// of 87 pixels, in which a 13-pixel thumb can travel 74.
TEST(ScrollModel, PartsAlongAVerticalBar) {
    const RECT bar{0, 0, 13, 113};
    Range r;
    r.min = 0;
    r.max = 10;
    const Geometry top = device::scroll::Layout(bar, true, r, 0);
    EXPECT_EQ(top.arrowBack.bottom, 13);
    EXPECT_EQ(top.arrowForward.top, 100);
    EXPECT_EQ(top.thumb.top, 13) << "position 0: the thumb at the top of the track";
    EXPECT_EQ(top.thumb.bottom - top.thumb.top, 13) << "no page: a square thumb";
    const Geometry bottom = device::scroll::Layout(bar, true, r, 10);
    EXPECT_EQ(bottom.thumb.bottom, 100) << "the last position: the thumb at the end of the track";
    EXPECT_EQ(device::scroll::PartAt(top, POINT{5, 5}), Part::ArrowBack);
    EXPECT_EQ(device::scroll::PartAt(top, POINT{5, 20}), Part::Thumb);
    // The same point at y 60 is tried against both layouts. It lies below the thumb at 13..26 and
    // above the thumb at 87..100, so the position of the thumb alone decides which way the page
    // goes.
    EXPECT_EQ(device::scroll::PartAt(top, POINT{5, 60}), Part::PageForward);
    EXPECT_EQ(device::scroll::PartAt(bottom, POINT{5, 60}), Part::PageBack);
    EXPECT_EQ(device::scroll::PartAt(top, POINT{5, 105}), Part::ArrowForward);
}

// Position to pixel and back must give the same position, or a thumb that is grabbed and not moved
// would scroll the window. The track is 213 - 26 = 187 pixels and the thumb travels 174 of them
// for 57 steps, about three pixels each, so rounding has room to tell neighbours apart.
TEST(ScrollModel, DraggedThumbMapsBackToThePositionItShows) {
    const RECT bar{0, 0, 13, 213};
    Range r;
    r.max = 57;
    for (int pos = r.min; pos <= r.max; ++pos) {
        const Geometry g = device::scroll::Layout(bar, true, r, pos);
        EXPECT_EQ(device::scroll::PosForThumbOffset(g, r, g.thumb.top - g.trackStart), pos) << pos;
    }
    const Geometry g = device::scroll::Layout(bar, true, r, 0);
    // The offset counts from the start of the track, so a pointer above it gives a negative
    // number. Both ends are clamped to the range.
    EXPECT_EQ(device::scroll::PosForThumbOffset(g, r, -40), 0) << "dragged above the track";
    EXPECT_EQ(device::scroll::PosForThumbOffset(g, r, 500), 57) << "dragged below it";
}

TEST(ScrollModel, PageSizesTheThumbAndLimitsThePosition) {
    Range r;
    r.max = 99;
    r.page = 25;
    // The last position is the one that shows the last full page: 99 - 25 + 1 = 75, where the page
    // covers 75..99.
    EXPECT_EQ(device::scroll::MaxPos(r), 75);
    EXPECT_EQ(device::scroll::Clamp(r, 90), 75);
    // The arrows take 26 of the 126 pixels. The range 0..99 has 100 positions, so a page of 25
    // gets 25 of the 100 pixels left.
    const Geometry g = device::scroll::Layout(RECT{0, 0, 13, 126}, true, r, 0);
    EXPECT_EQ(g.thumb.bottom - g.thumb.top, 25) << "a quarter of the 100-pixel track";
    Range empty;
    empty.max = 0;
    EXPECT_FALSE(device::scroll::Scrollable(empty)) << "0..0 has nothing to scroll";
    EXPECT_TRUE(device::scroll::Layout(RECT{0, 0, 13, 126}, true, empty, 0).thumb.bottom == 0);
}

TEST(MessageBoxLayout, ButtonSetsAndTheirAnswers) {
    using device::msgbox::ButtonsFor;
    using device::msgbox::EscapeAnswer;
    ASSERT_EQ(ButtonsFor(MB_YESNOCANCEL).size(), 3u);
    EXPECT_EQ(ButtonsFor(MB_YESNOCANCEL)[0].id, IDYES);
    EXPECT_EQ(ButtonsFor(MB_YESNOCANCEL)[2].id, IDCANCEL);
    EXPECT_EQ(ButtonsFor(MB_OK | MB_ICONHAND).size(), 1u) << "the icon bits do not change the buttons";
    EXPECT_EQ(EscapeAnswer(MB_OK), IDOK);
    EXPECT_EQ(EscapeAnswer(MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(EscapeAnswer(MB_YESNO), 0) << "Yes/No has no answer for Escape";
    // The result is an index from zero, and the second argument is the number of buttons. A
    // default that names a button the set does not have falls back to the first, as MB_DEFBUTTON3
    // does with a single OK.
    EXPECT_EQ(device::msgbox::DefaultButton(MB_YESNOCANCEL | MB_DEFBUTTON2, 3), 1);
    EXPECT_EQ(device::msgbox::DefaultButton(MB_OK | MB_DEFBUTTON3, 1), 0);
}

// The measures are plain functions, so the layout can be checked with known numbers and without a
// font or a device.
TEST(MessageBoxLayout, FitsTheTextWrapsLongLinesAndStaysOnTheScreen) {
    device::msgbox::Measures m;
    // Ten pixels a character, lines of 13 pixels, wrapping at the width given.
    m.text = [](const std::u16string& text, int width) {
        int lines = 1, column = 0, widest = 0;
        for (char16_t c : text) {
            // The line is broken before the character that would pass the width, at any character
            // and not only at spaces. A newline ends the line but takes no width itself, hence the
            // continue.
            if (c == u'\n' || column + 10 > width) {
                ++lines;
                column = 0;
                if (c == u'\n') continue;
            }
            column += 10;
            widest = std::max(widest, column);
        }
        return SIZE{widest, lines * 13};
    };
    m.label = [](const char16_t* label) { return static_cast<int>(std::u16string(label).size()) * 6; };
    const RECT screen{0, 26, 240, 320};
    const auto buttons = device::msgbox::ButtonsFor(MB_YESNOCANCEL);
    const auto short_ = device::msgbox::Arrange(u"Remove?\n\nCancel", true, buttons, m, screen, screen);
    EXPECT_EQ(short_.text.bottom - short_.text.top, 39) << "three lines, the empty one included";
    EXPECT_GE(short_.window.left, screen.left);
    EXPECT_LE(short_.window.right, screen.right);
    EXPECT_EQ((short_.window.left + short_.window.right) / 2, 120) << "centred on what it is over";
    ASSERT_EQ(short_.buttons.size(), 3u);
    EXPECT_LT(short_.icon.right, short_.text.left) << "the icon stands left of the text";
    EXPECT_GT(short_.buttons[0].top, short_.text.bottom) << "buttons below the text";

    // Centred on the small rectangle the box would have its middle at 220, 300 and run off the
    // right edge, so it has to be moved back. Sixty characters need 600 pixels, more than the
    // screen is wide, which forces the wrapping.
    const auto long_ = device::msgbox::Arrange(std::u16string(60, u'x'), false, buttons, m, screen, RECT{200, 280, 240, 320});
    EXPECT_LE(long_.window.right, 240) << "a box over a window at the edge stays on the screen";
    EXPECT_LE(long_.window.bottom, 320);
    EXPECT_GT(long_.text.bottom - long_.text.top, 13) << "a long line wraps";
}

}  // namespace
