// Stepping through the records of a LessonText in place, for the code that walks them
// on every line: the view's layout and drawing, the search and the export.
//
// A LessonText from LoadLessonText carries LessonTextPadding zero bytes after its data, so a
// walk that stops at a style byte of 0 stays inside the buffer even when the records are
// damaged: a record starting on the last data byte finds its parameter and text ends there.
#pragma once

#include "book/lesson_text.h"

#include <cstring>

inline bool IsRuleRecord(int style) { return (style & StyleRuleMark) == StyleRuleMark; }

// The record after this one: past its style, parameter, text and the text's 0.
inline const BYTE* NextRecord(const BYTE* record) {
    const char* text = reinterpret_cast<const char*>(record + 2);
    return record + 2 + std::strlen(text) + 1;
}
inline BYTE* NextRecord(BYTE* record) { return const_cast<BYTE*>(NextRecord(static_cast<const BYTE*>(record))); }
