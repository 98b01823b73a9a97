#include "controls/edit_model.h"

#include <algorithm>

namespace device::edit {

int Model::Snap(int pos) const {
    pos = std::clamp(pos, 0, Length());
    if (pos > 0 && pos < Length() && text_[pos - 1] == u'\r' && text_[pos] == u'\n') --pos;
    return pos;
}

void Model::SetText(const std::u16string& text) {
    text_ = text;
    anchor_ = caret_ = 0;
    modified_ = false;
    EmptyUndo();
}

void Model::SetSel(int start, int end) {
    typing_ = false;
    if (start == -1) {
        anchor_ = caret_;
        return;
    }
    if (end < 0 || end > Length()) end = Length();
    if (start < 0 || start > Length()) start = Length();
    anchor_ = Snap(start);
    caret_ = Snap(end);
}

void Model::MoveCaret(int to, bool extend) {
    typing_ = false;
    caret_ = Snap(to);
    if (!extend) anchor_ = caret_;
}

void Model::SetLimit(int limit) {
    limit_ = limit <= 0 ? DefaultLimit : limit;
}

void Model::Remember() {
    undoText_ = text_;
    undoAnchor_ = anchor_;
    undoCaret_ = caret_;
    canUndo_ = true;
}

bool Model::Replace(const std::u16string& with, UndoMode undo) {
    const int start = SelStart(), end = SelEnd();
    const int room = std::max(0, limit_ - (Length() - (end - start)));
    const bool whole = static_cast<int>(with.size()) <= room;
    std::u16string inserted = whole ? with : with.substr(0, static_cast<size_t>(room));
    // A line break is never split by the limit.
    if (!whole && !inserted.empty() && inserted.back() == u'\r' && with.size() > inserted.size() &&
        with[inserted.size()] == u'\n')
        inserted.pop_back();
    if (inserted.empty() && start == end) return whole;
    switch (undo) {
        case UndoMode::Record: Remember(); typing_ = false; break;
        case UndoMode::Join:
            if (!typing_ || !canUndo_) Remember();
            typing_ = true;
            break;
        case UndoMode::Forget: EmptyUndo(); break;
    }
    text_.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), inserted);
    caret_ = anchor_ = start + static_cast<int>(inserted.size());
    modified_ = true;
    return whole;
}

bool Model::DeleteBack() {
    if (!HasSelection()) {
        if (caret_ == 0) return false;
        int from = caret_ - 1;
        if (from > 0 && text_[from - 1] == u'\r' && text_[from] == u'\n') --from;
        anchor_ = from;
    }
    Replace(u"", UndoMode::Record);
    return true;
}

bool Model::DeleteForward() {
    if (!HasSelection()) {
        if (caret_ >= Length()) return false;
        int to = caret_ + 1;
        if (text_[caret_] == u'\r' && to < Length() && text_[to] == u'\n') ++to;
        anchor_ = to;
    }
    Replace(u"", UndoMode::Record);
    return true;
}

bool Model::Undo() {
    if (!canUndo_) return false;
    std::swap(text_, undoText_);
    std::swap(anchor_, undoAnchor_);
    std::swap(caret_, undoCaret_);
    anchor_ = Snap(anchor_);
    caret_ = Snap(caret_);
    typing_ = false;
    modified_ = true;
    return true;
}

}  // namespace device::edit
