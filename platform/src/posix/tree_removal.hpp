#pragma once
// What the removal of a tree and the directories held open share: how an
// entry is identified, and the emptying of a directory already open.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/os_error.hpp"

namespace platform::fs::detail {

// An entry looked at, a final link not followed.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    // The mount the entry is on, where the system says (statx, Linux 5.8 and
    // later): a bind mount of a directory of the same file system has the
    // same device. Elsewhere, and on the portable path, the device alone
    // tells, and such a mount is not seen.
    std::optional<std::uint64_t> mount;
    bool mount_root = false;  // the root of a mount, where the system says

    // The same entry on the same mount, as far as the system tells.
    bool same_as(const Identity& other) const {
        if (device != other.device || inode != other.inode) return false;
        return !mount || !other.mount || *mount == *other.mount;
    }
};

// The entry `name` in the directory `parent` (AT_FDCWD for a path).
Result<Identity> identify(int parent, const char* name);
// What the descriptor is open on.
Result<Identity> identify_open(int fd);

// Every name in the open directory but "." and "..", read through a
// descriptor of its own so that `dir` stays usable.
Result<std::vector<std::string>> list_names(int dir);

// Empties the directory open as `dir`, which is `top`, at any depth, through
// descriptors alone: nothing is entered by a path from above it. Errors name
// entries under `shown`.
std::optional<RemovalError> empty_open_dir(int dir, const Identity& top, const std::string& shown);

}  // namespace platform::fs::detail
