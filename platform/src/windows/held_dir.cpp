// Directories held open (see held_dir.hpp), by handle: identity is the volume
// and the file id, and a handle opened without following a reparse point and
// shared for reading, writing and deleting, so the tool can still rename or
// delete its home. Reading and removal go by path, after checking that the
// path still leads to the directory held: a reparse point at a name is
// removed as a link, never followed (see remove_tree).

#include "platform/held_dir.hpp"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "handle.hpp"
#include "platform/windows/native_path.hpp"
#include "platform/windows/wide.hpp"

namespace platform::fs {
namespace held_dir {

using windows::Handle;

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct FileId {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
    DWORD attributes = 0;
    DWORD links = 0;

    bool same_as(const FileId& other) const { return volume == other.volume && high == other.high && low == other.low; }
};

Handle open_unfollowed(std::string_view path) {
    const auto wide = windows::native_path(path);
    if (!wide) return Handle();
    return Handle(::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

std::optional<FileId> id_of(const Handle& handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle.is_open() || !::GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
    return FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, info.dwFileAttributes,
                  info.nNumberOfLinks};
}

EntryType type_of(const FileId& id) {
    if (id.attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryType::symlink;
    if (id.attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryType::directory;
    return EntryType::regular;
}

}  // namespace held_dir

struct HeldFolder::Native {
    windows::Handle handle;
};

struct MadeDir::Native {
    std::shared_ptr<const HeldFolder> folder;
    std::string path;
    windows::Handle handle;
    held_dir::FileId id;
    bool removed = false;
};

HeldFolder::HeldFolder(std::string path, std::unique_ptr<Native> native)
    : path_(std::move(path)), native_(std::move(native)) {}

HeldFolder::~HeldFolder() = default;

Result<std::shared_ptr<const HeldFolder>> HeldFolder::open(const std::string& path) {
    auto native = std::make_unique<Native>();
    native->handle = held_dir::open_unfollowed(path);
    const auto id = held_dir::id_of(native->handle);
    if (!id) return OsError::last();
    if ((id->attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return OsError{ERROR_DIRECTORY};
    return std::shared_ptr<const HeldFolder>(std::make_shared<HeldFolder>(path, std::move(native)));
}

MadeDir::MadeDir(std::unique_ptr<Native> native) : native_(std::move(native)) {}
MadeDir::MadeDir(MadeDir&& other) noexcept = default;
MadeDir& MadeDir::operator=(MadeDir&& other) noexcept = default;
MadeDir::~MadeDir() = default;

Result<MadeDir> MadeDir::make_private(std::shared_ptr<const HeldFolder> folder, const std::string& name) {
    std::string path = join(folder->path(), name);
    if (auto error = make_private_dir(path)) return *error;
    auto native = std::make_unique<Native>();
    native->handle = held_dir::open_unfollowed(path);
    const auto id = held_dir::id_of(native->handle);
    if (!id) {
        const OsError error = OsError::last();
        native->handle.reset();
        (void)remove_tree(path);
        return error;
    }
    native->id = *id;
    native->path = std::move(path);
    native->folder = std::move(folder);
    return MadeDir(std::move(native));
}

const std::string& MadeDir::path() const { return native_->path; }

DirEntryCheck MadeDir::check() const {
    const Native& made = *native_;
    DirEntryCheck result;
    const auto at_name = held_dir::id_of(held_dir::open_unfollowed(made.path));
    if (at_name && at_name->same_as(made.id)) return result;
    if (at_name) result.in_its_place = held_dir::type_of(*at_name);
    FILE_STANDARD_INFO standard{};
    const bool pending =
        ::GetFileInformationByHandleEx(made.handle.get(), FileStandardInfo, &standard, sizeof standard) &&
        standard.DeletePending;
    result.fate = pending ? DirEntryCheck::Fate::deleted : DirEntryCheck::Fate::moved;
    return result;
}

Result<RegularFileRead> MadeDir::read_regular_file(const std::string& name, std::size_t max_bytes) const {
    return fs::read_regular_file(join(native_->path, name), max_bytes);
}

std::optional<RemovalError> MadeDir::remove() {
    Native& made = *native_;
    if (made.removed) return std::nullopt;
    made.removed = true;
    const auto at_name = held_dir::id_of(held_dir::open_unfollowed(made.path));
    if (at_name && at_name->same_as(made.id)) {
        made.handle.reset();  // a directory held open would only be marked for deletion
        return remove_tree(made.path);
    }
    std::optional<RemovalError> first;
    // A reparse point left at its name is removed as a link, never followed.
    if (at_name && (at_name->attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (auto error = remove_tree(made.path)) first = error;
    }
    // Moved: found where the handle says it is now, and checked to be it.
    std::wstring now(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(made.handle.get(), now.data(), static_cast<DWORD>(now.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) {
            const DWORD error = ::GetLastError();
            // Deleted meanwhile: nothing is left to remove.
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return first;
            if (!first) first = RemovalError{OsError{static_cast<int>(error)}, made.path};
            return first;
        }
        if (n < now.size()) {
            now.resize(n);
            break;
        }
        now.resize(n);
    }
    const std::string moved_to = windows::from_wide(now);
    const auto there = held_dir::id_of(held_dir::open_unfollowed(moved_to));
    if (!there || !there->same_as(made.id)) {
        if (!first) first = RemovalError{OsError{ERROR_FILE_NOT_FOUND}, made.path};
        return first;
    }
    made.handle.reset();
    if (auto error = remove_tree(moved_to); error && !first) first = error;
    return first;
}

}  // namespace platform::fs
