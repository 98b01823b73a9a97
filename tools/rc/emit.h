// The generated C++ file: the module's resource table, and the depfile that lists its inputs.
#pragma once

#include "compiler.h"

#include <string>
#include <vector>

namespace rc {

// Each resource becomes a string literal in short pieces (compilers read those much faster
// than brace lists of numbers, which matters for the book's ~400 KB), held in a 4-aligned
// array so templates and UTF-16 strings can be read in place.
std::string EmitTable(const std::vector<Resource>& resources, const std::string& scriptName);

// A make-style depfile: "output: input...", spaces and '$' escaped.
std::string EmitDepfile(const std::string& output, const std::vector<std::string>& inputs);

}  // namespace rc
