// The program's one module: its instance handle, its resources, its icons.
//
// Everything that reads resources goes through FindModuleResource, so the bounds of each
// block are known wherever one is parsed; a template handed over by pointer alone
// (DialogBoxIndirectParamW) finds its bounds again with ResourceBytesFrom.
#pragma once

#include "device/resource_table.h"
#include "device/types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace device {

// What main passes to WinMain and GetModuleHandleW(nullptr) returns. Never null.
HINSTANCE ModuleInstance();
// A null handle or ModuleInstance(): the module whose resources exist.
bool IsModuleHandle(HMODULE module);

// The module's table: the generated one, or the one a test put in its place.
const ResourceTable& ModuleResources();
// For tests of damaged or missing resources; null restores the program's own table.
void OverrideModuleResources(const ResourceTable* table);

// The resource of that type and id, or null.
const ResourceEntry* FindModuleResource(uint16_t type, uint16_t id);
// How many bytes of a resource follow `data` when it points inside one; 0 otherwise.
size_t ResourceBytesFrom(const void* data);
// String `id` of the string tables, in place and not terminated; false when there is none.
bool FindModuleString(UINT id, const WCHAR** text, size_t* length);

// The decoded image of an icon from LoadIconW, for the window manager and the desktop host.
struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;  // row-major from the top, 0xAARRGGBB, not premultiplied
};
// The icon's image closest to preferredSize pixels square (the larger one on a tie); null
// for a handle that is not an icon.
const IconPixels* IconImage(HICON icon, int preferredSize = 32);

}  // namespace device
