// The empty resource table of a program or test that has none. Weak, and in a file of its
// own so no reader of the table here can have its (empty) value folded in: the generated
// table of a program replaces it at link time.
#include "device/resource_table.h"

namespace device {

__attribute__((weak)) extern const ResourceTable kModuleResources = {nullptr, 0};

}  // namespace device
