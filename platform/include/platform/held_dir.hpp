#pragma once
// Directories known by what they are, not by their path: opened once and held
// open, so that whatever is later done to a name above them or to their own
// name (a link put there, a folder moved, another file system mounted over
// it), reads and the removal still reach the directory that was made, and
// nothing else.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs.hpp"
#include "platform/os_error.hpp"

namespace platform::fs {

// An existing directory, its path resolved once (every link in it followed)
// and the directory held open from then on.
class HeldFolder {
public:
    static Result<std::shared_ptr<const HeldFolder>> open(const std::string& path);

    // The resolved path.
    const std::string& path() const { return path_; }

    struct Native;
    HeldFolder(std::string path, std::unique_ptr<Native> native);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    const Native& native() const { return *native_; }

private:
    std::string path_;
    std::unique_ptr<Native> native_;
};

// What became of a made directory's entry in its folder since it was made.
struct DirEntryCheck {
    enum class Fate {
        in_place,  // its name still leads to it
        moved,     // it is elsewhere now
        deleted,   // it is gone
        covered,   // another file system is mounted over its name
    };
    Fate fate = Fate::in_place;
    // What stands at its name, when that is not the directory: nothing when
    // the name is free.
    std::optional<EntryType> in_its_place;
    // The directory is in place in the held folder, but its whole path leads
    // elsewhere: a folder above it was moved or replaced.
    bool path_leads_elsewhere = false;

    bool unchanged() const { return fate == Fate::in_place && !path_leads_elsewhere; }
};

// A new private directory made in a held folder and held open until it is
// removed. Destroying it without remove() leaves it where it is.
class MadeDir {
public:
    // Makes `name` in `folder`, readable only by its owner. An existing entry
    // of that name is an error (EEXIST), so the caller knows it was taken.
    static Result<MadeDir> make_private(std::shared_ptr<const HeldFolder> folder, const std::string& name);

    MadeDir(MadeDir&& other) noexcept;
    MadeDir& operator=(MadeDir&& other) noexcept;
    ~MadeDir();
    MadeDir(const MadeDir&) = delete;
    MadeDir& operator=(const MadeDir&) = delete;

    // The folder's resolved path and the name it was made with.
    const std::string& path() const;

    // Compares the name in the held folder, a final link not followed, and
    // the whole path with the directory held.
    DirEntryCheck check() const;

    // read_regular_file of the entry `name` in this directory, reached
    // through the directory held, never through its path.
    Result<RegularFileRead> read_regular_file(const std::string& name, std::size_t max_bytes) const;

    // Empties the directory through what is held (what now stands at its
    // name is never entered) and removes its entry: found where it was made,
    // or wherever it was moved within its file system. A link left at its
    // name is removed, never followed; anything else put there stays. Errors
    // as remove_tree gives them, the entry named under path(). Once only.
    std::optional<RemovalError> remove();

    struct Native;

private:
    explicit MadeDir(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};

}  // namespace platform::fs
