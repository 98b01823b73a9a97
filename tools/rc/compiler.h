// The resource script compiler: a script in, the module's resources in their binary layouts out.
//
// Each resource comes out exactly as the platform's loaders read it: DLGTEMPLATE and
// DLGTEMPLATEEX with DWORD-aligned items, MENU templates, string tables in blocks of 16,
// accelerator entries, BMP files less their file header, icon groups and their images, and
// RCDATA bytes as written. Texts are UTF-8 in the script and UTF-16 in the resources.
#pragma once

#include "diagnostics.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rc {

struct Resource {
    uint16_t type = 0;
    uint16_t id = 0;
    std::vector<uint8_t> data;
    Location where;  // the statement that made it
};

struct Compilation {
    std::vector<Resource> resources;        // sorted by type, then id
    std::vector<std::string> dependencies;  // every file read, absolute
};

// Throws CompileError at the first mistake in the script or in a file it names.
Compilation CompileScript(const std::string& scriptPath, const std::vector<std::string>& includeDirs);

// A printable name for a resource type in messages and in the generated code.
std::string TypeName(uint16_t type);

}  // namespace rc
