#include "platform/processors.hpp"

#include <sched.h>
#include <unistd.h>

namespace platform {

std::size_t logical_processors() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(CPU_COUNT(&set));
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace platform
