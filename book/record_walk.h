// Stepping through the records of a LessonText in place, for the code that walks them
// on every line: the view's layout and drawing, the search and the export.
//
// A LessonText from LoadLessonText carries zero bytes after its data, so a walk that stops
// at a style byte of 0 stays inside the buffer even when the records are damaged.
#pragma once

#include "book/lesson_text.h"

inline bool IsRuleRecord(int style) { return (style & StyleRuleMark) == StyleRuleMark; }

// The record after this one: past its style, parameter, text and the text's 0.
inline const BYTE* NextRecord(const BYTE* record) {
    const BYTE* p = record + 2;
    while (*p) ++p;
    return p + 1;
}
inline BYTE* NextRecord(BYTE* record) { return const_cast<BYTE*>(NextRecord(static_cast<const BYTE*>(record))); }
