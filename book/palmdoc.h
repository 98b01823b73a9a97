// PalmDoc LZ77 expansion into a caller's buffer.
//
// Kept apart from the resource code so that the book compiler and the tests can run it
// without the device: it touches nothing but the two buffers it is given. The stream is
// distrusted throughout; a token that would read or write outside either buffer ends the
// expansion instead.
#pragma once

#include "device/types.h"

// The most bytes a back-reference reaches behind the output position, and its length range.
constexpr int PalmDocWindow = 2047;
constexpr int PalmDocMinMatch = 3;
constexpr int PalmDocMaxMatch = 10;

// Result of ExpandPalmDoc for a token that cannot be honoured: a back-reference of distance
// 0 or reaching before the output's start, or a literal run or back-reference cut off by
// the end of the stream.
constexpr int PalmDocBadToken = -1;

// Expands at most compressedLength stream bytes into output until expandedLength bytes are
// produced; nothing is written at or beyond output + expandedLength. Returns the number of
// bytes produced, which is below expandedLength when the stream runs out first, or
// PalmDocBadToken.
int ExpandPalmDoc(const BYTE* source, int compressedLength, BYTE* output, int expandedLength);
