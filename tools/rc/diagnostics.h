// Where a resource script goes wrong, and how the compiler says so.
//
// Every error is fatal: the compiler stops at the first one, names the file and line of the
// token it could not accept, and writes nothing. One exception type carries that up from
// wherever the parse is, so the parsing code reads straight through.
#pragma once

#include <stdexcept>
#include <string>

namespace rc {

struct Location {
    std::string file;
    int line = 0;
};

class CompileError : public std::runtime_error {
public:
    CompileError(Location where, const std::string& message)
        : std::runtime_error(message), where(std::move(where)) {}
    Location where;
};

// "file:line: error: message", the form editors and build logs recognise.
inline std::string FormatError(const CompileError& error) {
    return error.where.file + ":" + std::to_string(error.where.line) + ": error: " + error.what();
}

}  // namespace rc
