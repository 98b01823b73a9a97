// Hooks for tests of the book program and of the device itself. Not part of the system API.
#pragma once

#include "device/types.h"

#include <functional>
#include <string>

namespace device::testing {

// While set, MessageBoxW does not show a box: it records the call and returns what the
// responder returns (IDOK, IDYES, ...). Cleared with an empty function.
using MessageBoxResponder = std::function<int(const std::u16string& text, const std::u16string& caption, UINT type)>;
void SetMessageBoxResponder(MessageBoxResponder responder);

// The character-placement service resolves a line in pieces, which give the levels the whole
// line would; false makes it resolve every line whole, to compare the two.
void SetTextOrderInPieces(bool inPieces);

}  // namespace device::testing
