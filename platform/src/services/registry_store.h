// The settings store's process-wide state, for the registry functions and their tests.
#pragma once

#include <string>

namespace device::services {

// Forgets the store and every open key, so that the next RegOpenKeyExW or RegCreateKeyExW
// loads the settings file again (found anew from the environment). For tests that play
// several program runs in one process.
void ResetSettingsStoreForTesting();

// Saves the changes no closed key has saved yet, as the program ends. Does nothing when the
// program's thread is stopped in the middle of a change.
void SaveSettingsAtExit();

// The file the store reads and writes; empty before the first key is opened, or when there
// is nowhere to keep it.
std::string SettingsStorePath();

}  // namespace device::services
