// Removing a directory tree that an untrusted tool may have shaped: any depth,
// locked directories, links, other file systems mounted inside.
//
// The walk keeps one directory open, the one being emptied, and the names
// still to remove at each level on the heap: descriptors and stack stay the
// same whatever the depth. It goes down by name and back up through "..",
// checking there the device and inode recorded on the way down, so that a
// directory moved meanwhile cannot lead it out of the tree.
//
// `unlink` of a directory fails with EISDIR on Linux but EPERM on macOS and
// the BSDs, where EPERM also means a sticky folder or an immutable file: on
// EPERM the entry is looked at and entered only when it is a directory.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_descriptor.hpp"
#include "platform/fs.hpp"
#include "platform/linux_calls.hpp"
#include "platform/removal_seam.hpp"
#include "tree_removal.hpp"

#if PLATFORM_LINUX_CALLS
#include <sys/sysmacros.h>
#endif

namespace platform::fs {
namespace detail {

Result<Identity> identify(int parent, const char* name) {
#if PLATFORM_LINUX_CALLS
    struct statx extended {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(parent, name, flags, STATX_TYPE | STATX_MODE | STATX_INO | STATX_MNT_ID, &extended) == 0) {
        Identity identity{.device = makedev(extended.stx_dev_major, extended.stx_dev_minor),
                          .inode = extended.stx_ino,
                          .mode = extended.stx_mode,
                          .mount = std::nullopt,
                          .mount_root =
                              (extended.stx_attributes_mask & extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0};
        if ((extended.stx_mask & STATX_MNT_ID) != 0) identity.mount = extended.stx_mnt_id;
        return identity;
    }
    // Without statx (an old kernel, or a sandbox that refuses it), fstatat.
    if (errno != ENOSYS && errno != EPERM) return OsError::last();
#endif
    struct stat info {};
    const int status = name[0] == '\0' ? ::fstat(parent, &info) : ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW);
    if (status != 0) return OsError::last();
    return Identity{.device = info.st_dev, .inode = info.st_ino, .mode = info.st_mode, .mount = std::nullopt};
}

Result<Identity> identify_open(int fd) { return identify(fd, ""); }

// Every name in the open directory but "." and "..", read through a
// descriptor of its own so that `dir` stays usable.
Result<std::vector<std::string>> list_names(int dir) {
    const int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return OsError::last();
    DIR* stream = ::fdopendir(copy);
    if (!stream) {
        const OsError error = OsError::last();
        ::close(copy);
        return error;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    const OsError end = OsError::last();  // readdir's error, or none
    ::closedir(stream);
    if (end.code != 0) return end;
    return names;
}

}  // namespace detail

namespace {

using detail::identify;
using detail::Identity;
using detail::list_names;

constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t owner_all = S_IRWXU;

class TreeRemoval {
public:
    // The tree at `path`, shown in errors as `path`.
    std::optional<RemovalError> remove(const std::string& path) {
        if (!enter_top(path)) return first_error_;
        FileDescriptor dir = enter(AT_FDCWD, path);
        if (!dir.is_open()) return first_error_;
        if (!empty(std::move(dir))) return first_error_;
        levels_.clear();
        if (::rmdir(path.c_str()) != 0) note(OsError::last(), path);
        return first_error_;
    }

    // The open directory `held`, which is `top`, shown in errors as `shown`;
    // it stays, empty.
    std::optional<RemovalError> empty_held(int held, const Identity& top, const std::string& shown) {
        top_ = top;
        if (FileDescriptor dir = reopen(held, shown); dir.is_open()) empty(std::move(dir));
        return first_error_;
    }

private:
    // A directory being emptied: its name in its parent (the whole path for
    // the top), what it was when entered, and the names still to remove.
    struct Level {
        std::string name;
        dev_t device = 0;
        ino_t inode = 0;
        std::vector<std::string> names;
    };

    // A descriptor of its own on the held top, listed: a listing moves the
    // offset of every descriptor that shares it, so `held` is not read.
    FileDescriptor reopen(int held, const std::string& shown) {
        // Its mode now, which the tool may have changed since it was made.
        if (const auto now = detail::identify_open(held); now && (now.value().mode & owner_all) != owner_all)
            (void)::fchmod(held, (now.value().mode & 07777) | owner_all);
        FileDescriptor dir(::openat(held, ".", directory_flags));
        if (!dir.is_open()) return note(OsError::last(), shown);
        const auto opened = detail::identify_open(dir.get());
        if (!opened) return note(opened.error(), shown);
        if (!opened.value().same_as(top_)) return note(OsError{ENOENT}, shown);
        auto names = list_names(dir.get());
        if (!names) return note(names.error(), shown);
        levels_.push_back({shown, top_.device, top_.inode, std::move(names.value())});
        return dir;
    }

    // Whether the top at `path` may be entered: it must not be the root of a
    // mount, whatever is mounted there (a bind mount of a folder outside
    // would have that folder emptied). The mount a folder's root is on
    // differs from its parent's.
    bool enter_top(const std::string& path) {
        const auto top = identify(AT_FDCWD, path.c_str());
        if (!top) {
            note(top.error(), path);
            return false;
        }
        if (!S_ISDIR(top.value().mode)) return true;  // enter() reports it
        const std::string_view above = parent_of(path);
        const auto parent = identify(AT_FDCWD, above.empty() ? "." : std::string(above).c_str());
        bool mounted = top.value().mount_root;
        if (parent) {
            const Identity& up = parent.value();
            mounted = mounted || up.device != top.value().device ||
                      (up.mount && top.value().mount && *up.mount != *top.value().mount);
        }
        if (mounted) note(OsError{EXDEV}, path);
        return !mounted;
    }

    // Empties the tree from the level entered last, `dir`, upwards to the
    // top, which stays open and empty; false when the walk was lost.
    bool empty(FileDescriptor dir) {
        while (!levels_.empty()) {
            if (levels_.back().names.empty()) {
                if (levels_.size() == 1) return true;
                FileDescriptor parent = leave(dir);
                if (!parent.is_open()) return false;  // lost: nothing more is safe to remove
                dir = std::move(parent);
                const std::string name = std::move(levels_.back().name);
                levels_.pop_back();
                if (removal_seam::unlinkat(dir.get(), name.c_str(), AT_REMOVEDIR) != 0) note(OsError::last(), name);
                continue;
            }
            const std::string name = std::move(levels_.back().names.back());
            levels_.back().names.pop_back();
            if (removal_seam::unlinkat(dir.get(), name.c_str(), 0) == 0) continue;
            const OsError refused = OsError::last();
            if (refused.code == EPERM) {
                // A directory where the system says so with EPERM; otherwise
                // an entry that may not go, which is not entered.
                const auto looked = identify(dir.get(), name.c_str());
                if (!looked || !S_ISDIR(looked.value().mode)) {
                    note(refused, name);
                    continue;
                }
            } else if (refused.code != EISDIR) {
                note(refused, name);
                continue;
            }
            if (FileDescriptor child = enter(dir.get(), name); child.is_open()) dir = std::move(child);
        }
        return true;
    }

    // Opens the directory `name` in `parent` to empty it and lists it. Its
    // owner gets read, write and search on it first when it lacks them: the
    // directory is going anyway, and without them neither its listing nor its
    // entries can be removed. The mode is changed by name only after checking
    // that the name is a directory of this tree's file system, not a link and
    // not a mount. Returns no descriptor when it is not entered.
    FileDescriptor enter(int parent, const std::string& name) {
        const auto looked = identify(parent, name.c_str());
        if (!looked) return note(looked.error(), name);
        const Identity& identity = looked.value();
        if (!S_ISDIR(identity.mode)) return note(OsError{ENOTDIR}, name);  // replaced since the unlink
        if (levels_.empty()) top_ = identity;
        else if (on_another_file_system(identity)) return note(OsError{EXDEV}, name);
        // A refusal shows when the directory cannot be opened or emptied.
        if ((identity.mode & owner_all) != owner_all)
            (void)::fchmodat(parent, name.c_str(), (identity.mode & 07777) | owner_all, 0);
        FileDescriptor dir(::openat(parent, name.c_str(), directory_flags));
        if (!dir.is_open()) return note(OsError::last(), name);
        struct stat opened {};
        if (::fstat(dir.get(), &opened) != 0) return note(OsError::last(), name);
        if (opened.st_dev != identity.device || opened.st_ino != identity.inode)
            return note(OsError{ENOENT}, name);  // swapped between the look and the open
        auto names = list_names(dir.get());
        if (!names) return note(names.error(), name);
        levels_.push_back({name, identity.device, identity.inode, std::move(names.value())});
        return dir;
    }

    // The parent of the emptied directory `dir`, when it is still the one
    // that it was entered from.
    FileDescriptor leave(const FileDescriptor& dir) {
        FileDescriptor parent(::openat(dir.get(), "..", directory_flags));
        if (!parent.is_open()) return note(OsError::last(), "..");
        struct stat info {};
        if (::fstat(parent.get(), &info) != 0) return note(OsError::last(), "..");
        const Level& expected = levels_[levels_.size() - 2];
        if (info.st_dev != expected.device || info.st_ino != expected.inode) return note(OsError{ENOENT}, "..");
        return parent;
    }

    bool on_another_file_system(const Identity& identity) const {
        if (identity.mount_root || identity.device != top_.device) return true;
        return identity.mount && top_.mount && *identity.mount != *top_.mount;
    }

    // Keeps the first error, with the path of the entry it concerns (`name`
    // in the directory being emptied); returns no descriptor for the caller
    // to pass on.
    FileDescriptor note(OsError error, std::string_view name) {
        if (!first_error_) {
            std::string path;
            for (const Level& level : levels_) path = join(path, level.name);
            first_error_ = RemovalError{error, join(path, name)};
        }
        return FileDescriptor();
    }

    Identity top_;
    std::vector<Level> levels_;
    std::optional<RemovalError> first_error_;
};

}  // namespace

namespace detail {

std::optional<RemovalError> empty_open_dir(int dir, const Identity& top, const std::string& shown) {
    return TreeRemoval().empty_held(dir, top, shown);
}

}  // namespace detail

std::optional<RemovalError> remove_tree(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return RemovalError{OsError::last(), path};
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(path.c_str()) != 0) return RemovalError{OsError::last(), path};
        return std::nullopt;
    }
    return TreeRemoval().remove(path);
}

}  // namespace platform::fs
