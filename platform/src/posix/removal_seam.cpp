#include "platform/removal_seam.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/linux_calls.hpp"

namespace platform::removal_seam {
namespace {

std::atomic<UnlinkCall> unlink_call{nullptr};

}  // namespace

int system_unlinkat(int dir, const char* name, int flags) {
    const int result = ::unlinkat(dir, name, flags);
#if defined(__linux__) && !PLATFORM_LINUX_CALLS
    // macOS and the BSDs refuse to unlink a directory with EPERM, which also
    // means a sticky folder or an immutable file: the portable path must
    // tell them apart by looking, and is tested here answering the same.
    if (result != 0 && errno == EISDIR) errno = EPERM;
#endif
    return result;
}

int unlinkat(int dir, const char* name, int flags) {
    const UnlinkCall call = unlink_call.load(std::memory_order_relaxed);
    return call ? call(dir, name, flags) : system_unlinkat(dir, name, flags);
}

Replacement::Replacement(UnlinkCall call) { unlink_call.store(call, std::memory_order_relaxed); }

Replacement::~Replacement() { unlink_call.store(nullptr, std::memory_order_relaxed); }

}  // namespace platform::removal_seam
