// The settings store's process-wide state, for the registry functions and their tests.
#pragma once

#include <string>

namespace device::services {

// Forgets the store and every open key, so that the next RegOpenKeyExW or RegCreateKeyExW
// loads the settings file again (found anew from the environment). For tests that play
// several program runs in one process.
void ResetSettingsStoreForTesting();

// The file the store reads and writes; empty before the first key is opened, or when there
// is nowhere to keep it.
std::string SettingsStorePath();

}  // namespace device::services
