// Embedding levels of one line of a right-to-left paragraph, by FriBidi.
//
// The levels of a character depend on the characters up to the nearest strong ones around it,
// and on the brackets paired around it. Between two Hebrew letters that no bracket pair spans
// nothing reaches across, so a line is resolved in pieces cut there: a piece with nothing left
// to right in it stands at level 1 without the algorithm, and the algorithm sees only the
// pieces around numbers and Latin words. The pieces give exactly the levels of the whole.
#pragma once

#include <fribidi.h>

#include <vector>

namespace device::text_order {

// types: the characters' bidi types (fribidi_get_bidi_types). levels: one per character.
// False when FriBidi runs out of memory.
bool ResolveLevels(const std::vector<FriBidiChar>& chars, const std::vector<FriBidiCharType>& types,
                   std::vector<FriBidiLevel>& levels);

// Whether lines are resolved in pieces (the default) or whole, for tests that compare the two.
void SetResolvingInPieces(bool inPieces);

}  // namespace device::text_order
