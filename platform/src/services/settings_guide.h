// Where the settings file's own header sends a person who opens it: the installed guide to
// its format.
#pragma once

#include <string>

namespace device::services {

// The guide installed beside this executable (PREFIX/share/doc/tamberlune/ for PREFIX/bin/),
// or where the package puts it when there is none; never holds a line break.
const std::string& SettingsGuidePath();

}  // namespace device::services
