// Directories held open (see held_dir.hpp), by handle. Identity is the volume
// and the file id. The home is made, read and emptied relative to handles
// (nt_file.hpp), opened without following a reparse point and shared for
// reading, writing and deleting, so the tool can still rename or delete its
// home; it is deleted by handle, with rights taken when the removal starts.

#include "platform/held_dir.hpp"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "handle.hpp"
#include "nt_file.hpp"
#include "open_read.hpp"
#include "platform/windows/native_path.hpp"
#include "platform/windows/wide.hpp"
#include "tree_removal.hpp"

namespace platform::fs {
namespace held_dir {

using windows::Handle;
namespace nt = windows::nt;

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What is held stays open while the tool runs, so it asks for no right that
// takes part in sharing checks but reading (the folder is listed, to find a
// home moved within it): the tool opens its home as it likes. Entries are
// opened relative to a handle whatever rights it was opened with.
constexpr ACCESS_MASK folder_access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK held_access = FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
// The home once the tool is gone: listed, emptied and deleted.
constexpr ACCESS_MASK removal_access =
    DELETE | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

// What `path` leads to, a final reparse point not followed.
Result<nt::FileId> id_at_path(const std::string& path) {
    const auto wide = windows::native_path(path);
    if (!wide) return OsError{ERROR_INVALID_NAME};
    const Handle at(::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!at.is_open()) return OsError::last();
    return nt::id_of(at.get());
}

EntryType type_of(const nt::FileId& id) {
    if (id.is_reparse_point()) return EntryType::symlink;
    if (id.is_directory()) return EntryType::directory;
    return EntryType::regular;
}

bool delete_pending(HANDLE dir) {
    FILE_STANDARD_INFO standard{};
    return ::GetFileInformationByHandleEx(dir, FileStandardInfo, &standard, sizeof standard) && standard.DeletePending;
}

}  // namespace held_dir

struct HeldFolder::Native {
    windows::Handle handle;
};

struct MadeDir::Native {
    std::shared_ptr<const HeldFolder> folder;
    std::wstring name;
    std::string path;
    windows::Handle handle;
    windows::nt::FileId id;
    bool removed = false;
};

HeldFolder::HeldFolder(std::string path, std::unique_ptr<Native> native)
    : path_(std::move(path)), native_(std::move(native)) {}

HeldFolder::~HeldFolder() = default;

// Links on the way are followed once, here, as the temporary folder's path
// is resolved on POSIX.
Result<std::shared_ptr<const HeldFolder>> HeldFolder::open(const std::string& path) {
    const auto wide = windows::native_path(path);
    if (!wide) return OsError{ERROR_INVALID_NAME};
    auto native = std::make_unique<Native>();
    native->handle = windows::Handle(::CreateFileW(wide->c_str(), held_dir::folder_access, held_dir::share_all, nullptr,
                                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!native->handle.is_open()) return OsError::last();
    const auto id = windows::nt::id_of(native->handle.get());
    if (!id) return id.error();
    if (!id.value().is_directory()) return OsError{ERROR_DIRECTORY};
    return std::shared_ptr<const HeldFolder>(std::make_shared<HeldFolder>(path, std::move(native)));
}

MadeDir::MadeDir(std::unique_ptr<Native> native) : native_(std::move(native)) {}
MadeDir::MadeDir(MadeDir&& other) noexcept = default;
MadeDir& MadeDir::operator=(MadeDir&& other) noexcept = default;
MadeDir::~MadeDir() = default;

// The home takes the permissions its folder hands down: under the user's
// temporary folder those are the user's alone.
Result<MadeDir> MadeDir::make_private(std::shared_ptr<const HeldFolder> folder, const std::string& name) {
    const auto wide = windows::to_wide(name);
    if (!wide) return OsError{ERROR_INVALID_NAME};
    auto made = windows::nt::open_at(folder->native().handle.get(), *wide, held_dir::held_access, 0,
                                     windows::nt::Open::new_directory);
    if (!made) return made.error();
    auto native = std::make_unique<Native>();
    native->handle = std::move(made.value());
    const auto id = windows::nt::id_of(native->handle.get());
    if (!id) {
        if (auto whole = windows::nt::open_at(native->handle.get(), L"", held_dir::removal_access, 0))
            (void)windows::nt::mark_for_deletion(whole.value().get());
        return id.error();
    }
    native->id = id.value();
    native->name = *wide;
    native->path = join(folder->path(), name);
    native->folder = std::move(folder);
    return MadeDir(std::move(native));
}

const std::string& MadeDir::path() const { return native_->path; }

DirEntryCheck MadeDir::check() const {
    const Native& made = *native_;
    DirEntryCheck result;
    const auto at_name = windows::nt::open_at(made.folder->native().handle.get(), made.name, FILE_READ_ATTRIBUTES, 0);
    const auto there =
        at_name ? windows::nt::id_of(at_name.value().get()) : Result<windows::nt::FileId>(at_name.error());
    if (there && there.value().same_as(made.id) && !held_dir::delete_pending(made.handle.get())) {
        const auto by_path = held_dir::id_at_path(made.path);
        result.path_leads_elsewhere = !by_path || !by_path.value().same_as(made.id);
        return result;
    }
    if (there && !there.value().same_as(made.id)) result.in_its_place = held_dir::type_of(there.value());
    result.fate =
        held_dir::delete_pending(made.handle.get()) ? DirEntryCheck::Fate::deleted : DirEntryCheck::Fate::moved;
    return result;
}

// A Unix link under Wine reads as a link, as O_NOFOLLOW has it on POSIX,
// when it leads to an entry of another name. The whole name is not compared:
// Wine keeps the name the home was opened by when the tool moves it.
Result<RegularFileRead> MadeDir::read_regular_file(const std::string& name, std::size_t max_bytes) const {
    const auto wide = windows::to_wide(name);
    if (!wide) return OsError{ERROR_INVALID_NAME};
    const auto file = windows::nt::open_at(native_->handle.get(), *wide, GENERIC_READ, 0);
    if (!file) return file.error();
    if (!windows::nt::ends_in_name(file.value().get(), *wide))
        return RegularFileRead{.type = EntryType::symlink, .too_large = false, .bytes = {}};
    return read_regular_open(file.value().get(), max_bytes);
}

std::optional<RemovalError> MadeDir::remove() {
    namespace nt = windows::nt;
    Native& made = *native_;
    if (made.removed) return std::nullopt;
    made.removed = true;
    HANDLE folder = made.folder->native().handle.get();
    std::optional<RemovalError> first;
    const auto keep = [&first](std::optional<RemovalError> error) {
        if (!first && error) first = std::move(error);
    };

    // The home by a handle of its current name where it can be found in its
    // folder: at its name, or where it was moved to within the folder.
    std::wstring found_as;
    windows::Handle found;
    auto at_name = nt::open_at(folder, made.name, held_dir::removal_access, 0);
    const auto there = at_name ? nt::id_of(at_name.value().get()) : Result<nt::FileId>(at_name.error());
    if (there && there.value().same_as(made.id)) {
        found_as = made.name;
        found = std::move(at_name.value());
    } else if (there && there.value().is_reparse_point() &&
               nt::named_as_opened(folder, at_name.value().get(), made.name)) {
        // A link left in its place is the tool's: deleted as itself, never
        // followed. Anything else there stays.
        keep(detail::delete_open_entry(folder, made.name, std::move(at_name.value()), made.path));
    }
    if (!found.is_open()) {
        const auto entries = nt::list(folder);
        for (const auto& entry : entries ? entries.value() : std::vector<nt::Entry>{}) {
            if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY) || (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            auto candidate = nt::open_at(folder, entry.name, held_dir::removal_access, FILE_DIRECTORY_FILE);
            if (!candidate) continue;
            const auto id = nt::id_of(candidate.value().get());
            if (!id || !id.value().same_as(made.id)) continue;
            found_as = entry.name;
            found = std::move(candidate.value());
            break;
        }
    }

    if (found.is_open()) {
        made.handle.reset();  // the last handle's close deletes it
        keep(detail::empty_open_dir(found.get(), made.path));
        keep(detail::delete_open_entry(folder, found_as, std::move(found), made.path));
        return first;
    }
    // Deleted, or moved out of its folder: reached by the handle held, where
    // a deletion by handle follows the move. Where it does not (Wine), the
    // home stays, untouched, and is named.
    if (!nt::deletion_follows_moves() && !held_dir::delete_pending(made.handle.get())) {
        keep(RemovalError{OsError{ERROR_NOT_SUPPORTED}, made.path});
        return first;
    }
    // The handle held again, with the rights a removal needs: an empty name
    // relative to a handle opens what it is open on.
    auto whole = nt::open_at(made.handle.get(), L"", held_dir::removal_access, 0);
    if (!whole) {
        keep(RemovalError{whole.error(), made.path});
        return first;
    }
    if (!held_dir::delete_pending(made.handle.get())) keep(detail::empty_open_dir(whole.value().get(), made.path));
    if (auto error = nt::mark_for_deletion(whole.value().get())) keep(RemovalError{*error, made.path});
    made.handle.reset();
    return first;
}

}  // namespace platform::fs
