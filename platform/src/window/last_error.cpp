// The last-error value of the device's functions: one per thread, as the platform keeps it.
#include "device/types.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }
