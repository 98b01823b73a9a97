// Text order: the device's character-placement service for right-to-left text.
//
// The screen draws text glyph by glyph, left to right, exactly as it is given. Text a program
// holds in reading order (typed, pasted, copied out) and text it holds in display order (what
// it draws) are turned into each other here, by one set of rules: the Unicode bidirectional
// algorithm, with the text taken as one line of a paragraph whose base direction is right to
// left, brackets paired, and characters at right-to-left levels mirrored ("(" and ")", "[" and
// "]", "{" and "}", "<" and ">").
//
// Display order does not always tell the reading order it came from: "12 UTC" and "UTC 12"
// (a number, then a Latin word) and "(C = 1)" and "(1 = C)" each show alike inside
// right-to-left text. ReorderToReadingW reads a left-to-right run whole, as written, except
// that a number set after a Latin word by spaces alone (and at most one of . , : ; at its
// side) is read as coming first: "UTC 12" on the screen reads "12 UTC", "CSA .1" reads
// "1. CSA", while "C = 1" and "FEW025 SCT040" read as they stand.
//
// Both take `count` UTF-16 units of `text` and write `count` units to `out` (not terminated;
// `out` may be `text` itself). A surrogate pair moves as one character. With `order`, order[i]
// receives the position in `out` of text[i]; with `levels`, levels[i] receives the embedding
// level of text[i] (1: right to left; 2: inside a left-to-right run). FALSE, with nothing
// written, when text or out is null, count is negative, or memory is short.
#pragma once

#include "device/types.h"

// Reading order to display order.
BOOL ReorderToDisplayW(LPCWSTR text, int count, LPWSTR out, LPINT order, LPBYTE levels);
// Display order to reading order.
BOOL ReorderToReadingW(LPCWSTR text, int count, LPWSTR out, LPINT order, LPBYTE levels);
