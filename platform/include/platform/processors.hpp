#pragma once
// How many processors this process may run on.

#include <cstddef>

namespace platform {

// The processors this process's affinity allows, else those online; 0 when
// the OS does not say.
std::size_t logical_processors();

}  // namespace platform
