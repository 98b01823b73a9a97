// The plain way to expand a PalmDoc stream: one byte at a time, every bound checked at
// every byte. Written from the format's description as the yardstick for UnCompress, with
// the same results: a buffer of size + 2 bytes with a 0 at size, or null for a stream that
// does not give exactly size bytes or holds a token outside the stream or the output.
#pragma once

#include <cstdint>

uint8_t* ReferenceUnCompress(const uint8_t* stream, int streamLength, int size);
