// The contract between the resource compiler's generated code and the device.
//
// tools/rc turns a program's resource script into one C++ file that defines
// kModuleResources: every resource of the module in the binary layout the platform's
// loaders read (dialog and menu templates, string blocks, DIBs, icon groups, raw data),
// UTF-16 little-endian, each block 4-byte aligned. The device keeps an empty table as a
// weak default, so a program or test without resources still links; the generated
// definition replaces it when its object file is linked in (not through a static library,
// whose members the linker would not pull for an already-defined symbol).
#pragma once

#include <cstdint>

namespace device {

struct ResourceEntry {
    uint16_t type;  // RT_ number
    uint16_t id;
    const uint8_t* data;
    uint32_t size;
};

struct ResourceTable {
    const ResourceEntry* entries;
    uint32_t count;
};

extern const ResourceTable kModuleResources;

}  // namespace device
