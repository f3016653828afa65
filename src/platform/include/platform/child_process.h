#pragma once
// What a helper process is given between fork and exec, run in the child.
// The helper belongs to this process: it dies with it (also when this
// process is killed and cannot stop it), and it gets none of its
// descriptors but the three standard streams: the web engine's sockets and
// shared memory, the profile's databases and the log stay this process's
// alone, so a helper that outlives a crash holds none of them open.
//
// Async-signal-safe, as everything in the child of a threaded process must be.

namespace vantelo::platform {

// `parent`: this process's id, read before the fork.
void prepare_helper_child(int parent) noexcept;

}  // namespace vantelo::platform
