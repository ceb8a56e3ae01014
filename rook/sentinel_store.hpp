#pragma once
// The sentinel file in the plugin home, read and replaced while holding an
// exclusive lock on the home directory. The only place that calls the OS.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/file_descriptor.hpp"

namespace rook {

inline constexpr std::string_view sentinel_file_name = "last-seen-version.json";

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An existing home directory, locked against every other hook-check on it for
// as long as this object lives. The lock sits on the directory itself (on
// Windows: a named mutex for the directory's full path), so locking leaves no
// file behind. All operations throw StoreError.
class LockedHome {
public:
    explicit LockedHome(const std::string& home);
    LockedHome(const LockedHome&) = delete;
    LockedHome& operator=(const LockedHome&) = delete;

    // The sentinel's bytes, or absent when there is no sentinel file.
    std::optional<std::string> read_sentinel() const;

    // Replaces the sentinel whole: readers, and a home left by a crash, see
    // either the old content or the new one, never a mix.
    void replace_sentinel(std::string_view content) const;

private:
    std::string home_;
#ifdef _WIN32
    std::shared_ptr<void> lock_;  // a named mutex, held; letting it go releases the lock
#else
    platform::FileDescriptor dir_;  // closing it releases the lock
#endif
};

}  // namespace rook
