#include "platform/processors.hpp"

#include <unistd.h>

#include "platform/linux_calls.hpp"

#if PLATFORM_LINUX_CALLS
#include <sched.h>
#endif

namespace platform {

std::size_t logical_processors() {
#if PLATFORM_LINUX_CALLS
    // Those this process may run on, which a container or taskset narrows.
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(CPU_COUNT(&set));
#endif
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace platform
