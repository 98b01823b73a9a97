// The text of an edit control and the documented rules for changing it, apart from drawing:
// selection with an anchor and a caret, replacement within the text limit, one level of undo
// (undoing again redoes), typing that joins the previous typing into one undo step.
#pragma once

#include <string>

namespace device::edit {

constexpr int DefaultLimit = 30000;  // EM_LIMITTEXT 0 restores it

class Model {
public:
    const std::u16string& Text() const { return text_; }
    int Length() const { return static_cast<int>(text_.size()); }
    int Anchor() const { return anchor_; }
    int Caret() const { return caret_; }
    int SelStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
    int SelEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
    bool HasSelection() const { return anchor_ != caret_; }
    int Limit() const { return limit_; }
    bool Modified() const { return modified_; }
    bool CanUndo() const { return canUndo_; }

    // WM_SETTEXT: the whole text, caret at its start, the undo step and the modified flag cleared.
    void SetText(const std::u16string& text);
    // EM_SETSEL: start -1 drops the selection and keeps the caret; end -1 (or past the text) is
    // the end; start may exceed end. The caret goes to `end`.
    void SetSel(int start, int end);
    // Moves the caret; with extend, the anchor stays where it was.
    void MoveCaret(int to, bool extend);
    // EM_LIMITTEXT: 0 means the default.
    void SetLimit(int limit);
    void SetModified(bool modified) { modified_ = modified; }

    // Replaces the selection with as much of `with` as the limit allows; the caret ends after
    // it. Returns false when part of `with` was left out for the limit.
    enum class UndoMode { Record, Join, Forget };
    bool Replace(const std::u16string& with, UndoMode undo);
    // Backspace: the selection, or the character before the caret (a CR LF pair together).
    bool DeleteBack();
    // Delete: the selection, or the character after the caret.
    bool DeleteForward();
    // EM_UNDO: back to the state before the last change; a second undo restores it again.
    bool Undo();
    void EmptyUndo() { canUndo_ = false; typing_ = false; }
    // A new typing run starts after anything that is not typing.
    void BreakTyping() { typing_ = false; }

    // Where the caret may stand: never between the CR and the LF of a line break.
    int Snap(int pos) const;

private:
    void Remember();

    std::u16string text_;
    int anchor_ = 0;
    int caret_ = 0;
    int limit_ = DefaultLimit;
    bool modified_ = false;
    bool canUndo_ = false;
    bool typing_ = false;
    std::u16string undoText_;
    int undoAnchor_ = 0;
    int undoCaret_ = 0;
};

}  // namespace device::edit
