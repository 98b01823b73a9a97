// The local heap's blocks, as the clipboard sees them.
//
// Every block LocalAlloc hands out is listed, so a handle can be checked before it is used:
// a stale or made-up handle gives an error, never a wild pointer. A block the clipboard owns
// is marked so; LocalFree refuses it, so a program that frees what it gave away cannot pull
// the data out from under the clipboard.
#pragma once

#include "device/clipboard.h"

#include <cstddef>

namespace device::services {

bool IsLocalBlock(HLOCAL block);
bool IsClipboardOwned(HLOCAL block);
void SetClipboardOwned(HLOCAL block, bool owned);
// Frees a block whatever its owner; for the clipboard's own use.
void FreeLocalBlock(HLOCAL block);
// The block's bytes without touching its lock count; null for an unknown handle.
void* LocalBlockData(HLOCAL block, size_t* size);

}  // namespace device::services
