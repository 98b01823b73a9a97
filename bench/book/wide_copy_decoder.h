// The common fast way to expand a PalmDoc stream, as a second yardstick for UnCompress: each
// literal run and back-reference is copied eight bytes at a time, after one check per token
// that the widest copy fits both buffers; near their ends a token is copied byte by byte. No
// other tricks. Same results as the plain reference decoder.
#pragma once

#include <cstdint>

uint8_t* WideCopyUnCompress(const uint8_t* stream, int streamLength, int size);
