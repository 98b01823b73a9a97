// PalmDoc LZ77 compression, the book's stored form.
//
// Greedy matching with a one-step lazy look-ahead over a hash chain of the 2,047-byte
// window; spaces before 0x40..0x7F become one-byte pairs, and bytes that cannot stand for
// themselves go into literal runs of up to 8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bookc {

std::vector<uint8_t> CompressPalmDoc(const uint8_t* data, size_t size);

}  // namespace bookc
