// Whether this machine lets WebKit's sandbox start, asked of bubblewrap directly, the way the
// application's own probe asks it. In a chroot (a freshly bootstrapped system, some CI
// machines) or a container that allows no new namespaces it cannot, and the application then
// runs pages without it, as it must: tests of the sandbox itself skip there, saying why.
#pragma once

#include <optional>
#include <string>

namespace halvik::e2e {

// What bubblewrap said when it could not start, or nullopt where it can.
std::optional<std::string> sandbox_refused_here();

// Whether the test may give a process private mounts of its own (`unshare --mount`), to put a
// stand-in over a system program for that process only.
bool private_mounts_possible();

}  // namespace halvik::e2e
