#pragma once
// Descriptors 0, 1 and 2 kept taken, so that nothing this process opens can
// land on one of them and be taken for a standard stream.

#include "platform/os_error.hpp"

namespace platform {

// Opens /dev/null, read-only, on each of 0, 1 and 2 that is closed: a write
// to a closed standard output or error still fails (EBADF), as it did.
Status fill_closed_standard_descriptors();

}  // namespace platform
