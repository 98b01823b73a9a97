// The single-copy service's state, for tests.
#pragma once

#include <sys/types.h>

#include <string>

namespace device::services {

enum class InstanceRole { None, First, Second };
InstanceRole CurrentInstanceRole();

// $XDG_RUNTIME_DIR/tamberlune/instance.sock, or /tmp/tamberlune-<uid>/instance.sock when
// XDG_RUNTIME_DIR is not set.
std::string InstanceSocketPath();

// The user id a peer must have; the process's own unless a test says otherwise, to see a
// stranger refused without a second user account.
void SetExpectedPeerUidForTesting(uid_t uid);

}  // namespace device::services
