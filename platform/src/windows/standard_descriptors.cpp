#include "platform/standard_descriptors.hpp"

// Nothing to fill on Windows. The C runtime gives every process descriptors
// 0, 1 and 2 at start-up, a process started without standard handles
// included (on a handle that is no handle, so writes to them fail as they
// would have), and the files this platform layer opens are handles of their
// own: nothing of ours can land on a standard descriptor.
namespace platform {

Status fill_closed_standard_descriptors() { return std::nullopt; }

}  // namespace platform
