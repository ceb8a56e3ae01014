// Directories held open (see held_dir.hpp). The folder a directory is made in
// is held too: a folder above it moved, or replaced by a link, changes
// neither where it is looked at nor where it is removed from.

#include "platform/held_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_descriptor.hpp"
#include "platform/linux_calls.hpp"
#include "platform/removal_seam.hpp"
#include "read_at.hpp"
#include "tree_removal.hpp"

namespace platform::fs {

using detail::identify;
using detail::Identity;

namespace held_dir {

constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder is only looked in and made in: a descriptor that reads nothing
// where the system has one.
#if PLATFORM_LINUX_CALLS
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int folder_flags = O_SEARCH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int folder_flags = directory_flags;
#endif

}  // namespace held_dir

struct HeldFolder::Native {
    FileDescriptor fd;
    Identity identity;
};

struct MadeDir::Native {
    std::shared_ptr<const HeldFolder> folder;
    std::string name;
    std::string path;
    FileDescriptor dir;
    Identity identity;
    bool removed = false;
};

HeldFolder::HeldFolder(std::string path, std::unique_ptr<Native> native)
    : path_(std::move(path)), native_(std::move(native)) {}

HeldFolder::~HeldFolder() = default;

Result<std::shared_ptr<const HeldFolder>> HeldFolder::open(const std::string& path) {
    // Resolved first: on macOS /tmp and /var are links. What is opened is the
    // resolved path's last entry itself, never a link put there since.
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    if (!resolved) return OsError::last();
    auto native = std::make_unique<Native>();
    native->fd = FileDescriptor(::open(resolved.get(), held_dir::folder_flags));
    if (!native->fd.is_open()) return OsError::last();
    auto identity = detail::identify_open(native->fd.get());
    if (!identity) return identity.error();
    native->identity = identity.value();
    return std::shared_ptr<const HeldFolder>(std::make_shared<HeldFolder>(resolved.get(), std::move(native)));
}

MadeDir::MadeDir(std::unique_ptr<Native> native) : native_(std::move(native)) {}
MadeDir::MadeDir(MadeDir&& other) noexcept = default;
MadeDir& MadeDir::operator=(MadeDir&& other) noexcept = default;
MadeDir::~MadeDir() = default;

Result<MadeDir> MadeDir::make_private(std::shared_ptr<const HeldFolder> folder, const std::string& name) {
    const int in = folder->native().fd.get();
    if (::mkdirat(in, name.c_str(), 0700) != 0) return OsError::last();
    auto native = std::make_unique<Native>();
    native->dir = FileDescriptor(::openat(in, name.c_str(), held_dir::directory_flags));
    auto identity = native->dir.is_open() ? detail::identify_open(native->dir.get()) : OsError::last();
    if (!identity) {
        (void)::unlinkat(in, name.c_str(), AT_REMOVEDIR);
        return identity.error();
    }
    native->identity = identity.value();
    native->path = join(folder->path(), name);
    native->name = name;
    native->folder = std::move(folder);
    return MadeDir(std::move(native));
}

const std::string& MadeDir::path() const { return native_->path; }

namespace held_dir {

// A directory at the name that is on another mount than the folder: a
// mount over it. A directory put there by a rename is on the folder's.
bool covers(const Identity& at_name, const Identity& folder) {
    if (!S_ISDIR(at_name.mode)) return false;
    if (at_name.mount_root || at_name.device != folder.device) return true;
    return at_name.mount && folder.mount && *at_name.mount != *folder.mount;
}

bool is_in_place(const Result<Identity>& at_name, const Identity& made) {
    return at_name && at_name.value().same_as(made) && !at_name.value().mount_root;
}

// Whether the open directory has lost its last name.
bool deleted(int dir) {
    struct stat info {};
    return ::fstat(dir, &info) == 0 && info.st_nlink == 0;
}

}  // namespace held_dir

DirEntryCheck MadeDir::check() const {
    const Native& made = *native_;
    const auto at_name = identify(made.folder->native().fd.get(), made.name.c_str());
    DirEntryCheck result;
    if (held_dir::is_in_place(at_name, made.identity)) {
        const auto by_path = identify(AT_FDCWD, made.path.c_str());
        result.path_leads_elsewhere = !by_path || !by_path.value().same_as(made.identity);
        return result;
    }
    if (at_name) {
        result.in_its_place = detail::entry_type_of(at_name.value().mode);
        if (held_dir::covers(at_name.value(), made.folder->native().identity)) {
            result.fate = DirEntryCheck::Fate::covered;
            return result;
        }
    }
    result.fate = held_dir::deleted(made.dir.get()) ? DirEntryCheck::Fate::deleted : DirEntryCheck::Fate::moved;
    return result;
}

Result<RegularFileRead> MadeDir::read_regular_file(const std::string& name, std::size_t max_bytes) const {
    return detail::read_regular_file_at(native_->dir.get(), name.c_str(), max_bytes);
}

std::optional<RemovalError> MadeDir::remove() {
    Native& made = *native_;
    if (made.removed) return std::nullopt;
    made.removed = true;
    // A directory deleted already has nothing left in it to remove.
    std::optional<RemovalError> first;
    if (!held_dir::deleted(made.dir.get())) first = detail::empty_open_dir(made.dir.get(), made.identity, made.path);
    const auto keep = [&](OsError error) {
        if (!first) first = RemovalError{error, made.path};
    };
    const int folder = made.folder->native().fd.get();
    const auto at_name = identify(folder, made.name.c_str());
    if (held_dir::is_in_place(at_name, made.identity)) {
        if (removal_seam::unlinkat(folder, made.name.c_str(), AT_REMOVEDIR) != 0) keep(OsError::last());
        return first;
    }
    // A link left in its place is the tool's, pointing wherever it likes:
    // removed, never followed. Anything else there stays.
    if (at_name && S_ISLNK(at_name.value().mode) && removal_seam::unlinkat(folder, made.name.c_str(), 0) != 0)
        keep(OsError::last());
    if (held_dir::deleted(made.dir.get())) return first;

    // Moved, or covered by a mount: looked for beside it, in the folder that
    // holds it now, by what it is.
    const FileDescriptor up(::openat(made.dir.get(), "..", held_dir::directory_flags));
    if (!up.is_open()) {
        keep(OsError::last());
        return first;
    }
    const auto names = detail::list_names(up.get());
    if (!names) {
        keep(names.error());
        return first;
    }
    for (const std::string& name : names.value()) {
        if (!held_dir::is_in_place(identify(up.get(), name.c_str()), made.identity)) continue;
        if (removal_seam::unlinkat(up.get(), name.c_str(), AT_REMOVEDIR) != 0) keep(OsError::last());
        return first;
    }
    // Under a mount, the directory cannot be reached by any name.
    keep(OsError{at_name && held_dir::covers(at_name.value(), made.folder->native().identity) ? EBUSY : ENOENT});
    return first;
}

}  // namespace platform::fs
