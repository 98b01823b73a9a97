// The last-error value the device's functions set on failure, one per thread as documented.
// Weak: should the system services keep it elsewhere, their definition takes its place.
#include "device/types.h"

namespace {

thread_local DWORD g_lastError = ERROR_SUCCESS;

}  // namespace

__attribute__((weak)) DWORD GetLastError() { return g_lastError; }

__attribute__((weak)) void SetLastError(DWORD error) { g_lastError = error; }
