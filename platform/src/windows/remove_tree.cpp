// Removing a directory tree that an untrusted tool may have shaped: any depth,
// read-only entries, junctions and symbolic links.
//
// Every entry is opened relative to the handle of the directory it was
// listed in, never by a path, and as itself: a reparse point (a junction, a
// symbolic link, a mounted volume) is deleted as a link, never entered, so a
// link put in place of a folder between two listings leads nowhere. The walk
// holds one handle for each level it is in, and the names still to remove
// at each level on the heap: the stack stays the same whatever the depth,
// and no path grows with it. Deletion is by handle: an entry goes from
// wherever it is when its last handle closes.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "handle.hpp"
#include "nt_file.hpp"
#include "platform/fs.hpp"
#include "platform/windows/native_path.hpp"
#include "platform/windows/removal_seam.hpp"
#include "platform/windows/wide.hpp"
#include "tree_removal.hpp"

namespace platform::fs {
namespace tree_removal {

using windows::Handle;
namespace nt = windows::nt;

constexpr ACCESS_MASK leaf_access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr ACCESS_MASK directory_access = leaf_access | FILE_LIST_DIRECTORY | FILE_TRAVERSE;

bool is_gone(const OsError& error) { return error.code == ERROR_FILE_NOT_FOUND || error.code == ERROR_PATH_NOT_FOUND; }

class TreeRemoval {
public:
    // Empties `top`, open with directory_access, which stays, empty.
    std::optional<RemovalError> empty(HANDLE top, const std::string& shown) {
        auto listed = nt::list(top);
        if (!listed) return RemovalError{listed.error(), shown};
        levels_.push_back({Handle(), top, L"", shown, std::move(listed.value())});
        while (!levels_.empty()) {
            Level& level = levels_.back();
            if (!level.entries.empty()) {
                nt::Entry entry = std::move(level.entries.back());
                level.entries.pop_back();
                visit(entry);
                continue;
            }
            if (levels_.size() == 1) break;
            Level done = std::move(levels_.back());
            levels_.pop_back();
            keep(detail::delete_open_entry(levels_.back().dir, done.name, std::move(done.owned), path_of(done.shown)));
        }
        return first_error_;
    }

private:
    // A directory being emptied: its handle, its name in its parent, that
    // name as errors show it, and the entries still to remove.
    struct Level {
        Handle owned;  // none for the top, which the caller holds
        HANDLE dir = nullptr;
        std::wstring name;
        std::string shown;
        std::vector<nt::Entry> entries;
    };

    // Opens the entry listed in the innermost level and deletes it, or
    // enters it when it is a directory and not a reparse point.
    void visit(const nt::Entry& entry) {
        HANDLE parent = levels_.back().dir;
        const std::string shown = windows::from_wide(entry.name);
        const bool listed_as_folder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                      (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        windows::removal_seam::before_open(path_of(shown));
        auto opened = nt::open_at(parent, entry.name, listed_as_folder ? directory_access : leaf_access, 0);
        if (!opened) {
            if (!is_gone(opened.error())) note(opened.error(), shown);
            return;
        }
        Handle handle = std::move(opened.value());
        // Under Wine, a Unix link: deleting it would delete what it points to.
        if (!nt::named_as_opened(parent, handle.get(), entry.name)) {
            note(OsError{ERROR_CANT_ACCESS_FILE}, shown);
            return;
        }
        const auto id = nt::id_of(handle.get());
        if (!id) {
            note(id.error(), shown);
            return;
        }
        if (!id.value().is_directory() || id.value().is_reparse_point()) {
            keep(detail::delete_open_entry(parent, entry.name, std::move(handle), path_of(shown)));
            return;
        }
        // A folder now where the listing saw a file: it was opened without
        // the right to list it, and stays.
        if (!listed_as_folder) {
            note(OsError{ERROR_DIR_NOT_EMPTY}, shown);
            return;
        }
        (void)nt::clear_read_only(handle.get());  // a read-only folder refuses its deletion
        auto children = nt::list(handle.get());
        if (!children) {
            note(children.error(), shown);
            return;
        }
        HANDLE raw = handle.get();
        levels_.push_back({std::move(handle), raw, entry.name, shown, std::move(children.value())});
    }

    // The path of `name` in the innermost level, as errors show it.
    std::string path_of(std::string_view name) const {
        std::string path;
        for (const Level& level : levels_) path = join(path, level.shown);
        return join(path, name);
    }

    void note(OsError error, std::string_view name) { keep(RemovalError{error, path_of(name)}); }

    // The first error is the entry that stayed; those above it that could
    // not go for it are not reported.
    void keep(std::optional<RemovalError> error) {
        if (!first_error_ && error) first_error_ = std::move(error);
    }

    std::vector<Level> levels_;
    std::optional<RemovalError> first_error_;
};

}  // namespace tree_removal

namespace detail {

std::optional<RemovalError> empty_open_dir(HANDLE dir, const std::string& shown) {
    return tree_removal::TreeRemoval().empty(dir, shown);
}

// Wine deletes a directory at its last close only if it is empty then, and
// says nothing when it is not (an entry of it whose deletion waits for
// another handle to close): whether it went is looked at by name.
std::optional<RemovalError> delete_open_entry(HANDLE dir, std::wstring_view name, windows::Handle entry,
                                              const std::string& shown) {
    const auto id = windows::nt::id_of(entry.get());
    if (auto error = windows::nt::mark_for_deletion(entry.get())) return RemovalError{*error, shown};
    entry.reset();
    if (!id) return std::nullopt;
    const auto again = windows::nt::open_at(dir, name, FILE_READ_ATTRIBUTES, 0);
    if (!again) return std::nullopt;  // gone, or going once another handle closes
    const auto now = windows::nt::id_of(again.value().get());
    if (now && now.value().same_as(id.value())) return RemovalError{OsError{ERROR_DIR_NOT_EMPTY}, shown};
    return std::nullopt;
}

}  // namespace detail

// The top is opened by its path as itself; everything below it through
// handles.
std::optional<RemovalError> remove_tree(const std::string& path) {
    const auto wide = windows::native_path(path);
    if (!wide) return RemovalError{OsError{ERROR_INVALID_NAME}, path};
    windows::Handle top(::CreateFileW(wide->c_str(), tree_removal::directory_access | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!top.is_open()) {
        // A file opens without the right to list it.
        top = windows::Handle(::CreateFileW(wide->c_str(), tree_removal::leaf_access | SYNCHRONIZE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!top.is_open()) return RemovalError{OsError::last(), path};
    }
    const auto id = windows::nt::id_of(top.get());
    if (!id) return RemovalError{id.error(), path};
    std::optional<RemovalError> first;
    if (id.value().is_directory() && !id.value().is_reparse_point()) {
        (void)windows::nt::clear_read_only(top.get());
        first = detail::empty_open_dir(top.get(), path);
    }
    if (auto error = windows::nt::mark_for_deletion(top.get()); error && !first) first = RemovalError{*error, path};
    top.reset();
    if (first) return first;
    // As delete_open_entry checks, by the path it was opened by.
    const windows::Handle again(
        ::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const auto now = again.is_open() ? windows::nt::id_of(again.get()) : Result<windows::nt::FileId>(OsError{0});
    if (now && now.value().same_as(id.value())) return RemovalError{OsError{ERROR_DIR_NOT_EMPTY}, path};
    return std::nullopt;
}

}  // namespace platform::fs
