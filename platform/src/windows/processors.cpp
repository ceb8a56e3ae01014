/*
 * Counts the logical processors this process may run on, one for each bit set in its affinity
 * mask: 0b1011 gives 3.
 */
#include "platform/processors.hpp"

#include <windows.h>

#include <bit>

namespace platform {

std::size_t logical_processors() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0)
        return static_cast<std::size_t>(std::popcount(static_cast<unsigned long long>(process_mask)));
    // The mask is zero when the process has threads in several processor groups.
    return static_cast<std::size_t>(::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
}

}  // namespace platform
