// A home made and held as the cases make theirs, which a tool then spoils in
// the ways Windows gives it, before the home is removed. Every file outside
// must survive, and the home must go or be named in the error. What this
// system cannot make (Wine 8 makes no junction or symbolic link) is skipped,
// with the reason.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "directory_links.hpp"
#include "platform/fs.hpp"
#include "platform/held_dir.hpp"
#include "platform/windows/removal_seam.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = platform::fs;
using std::filesystem::path;

// Wine's own export, which no Windows ntdll has.
bool under_wine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

struct Places {
    std::string folder;     // the held temporary folder
    std::string home;       // the home made in it
    std::string outside;    // files the removal must never touch
    std::string elsewhere;  // a folder beside the temporary folder
};

// What the tool does to its home; why it could not, if it could not.
using Spoil = std::function<std::optional<std::string>(const Places&)>;

struct Row {
    std::string name;
    Spoil spoil;
    // The home is gone afterwards, or stays, named in an error with this code.
    std::optional<int> stays_with;
    // What the tool left in the folder that stays there.
    std::vector<std::string> left_in_folder;
    // What the tool does while the removal runs, just before it opens the
    // first entry of the home's folder "sub".
    Spoil midway;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

bool write(const std::string& file, const std::string& bytes) { return !fs::write_file(file, bytes); }
bool make_dir(const std::string& dir) { return !fs::make_private_dir(dir); }
bool move(const std::string& from, const std::string& to) {
    return ::MoveFileW(path(from).c_str(), path(to).c_str()) != 0;
}
std::optional<std::string> failed(const char* what) {
    return std::string(what) + " failed (error " + std::to_string(::GetLastError()) + ")";
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// Folders and files, some read-only, and a path longer than MAX_PATH.
std::optional<std::string> fill(const Places& at) {
    std::string dir = at.home;
    for (int level = 0; level < 30; ++level) {
        dir = fs::join(dir, "level-" + std::to_string(level));
        if (!make_dir(dir) || !write(fs::join(dir, "state"), "x")) return failed("making the chain");
    }
    ::SetFileAttributesW(path(fs::join(dir, "state")).c_str(), FILE_ATTRIBUTE_READONLY);
    ::SetFileAttributesW(path(dir).c_str(), FILE_ATTRIBUTE_READONLY);
    return std::nullopt;
}

// A folder "sub" in the home that holds files of the same names as those
// in the folder outside.
std::optional<std::string> make_sub(const Places& at) {
    const std::string sub = fs::join(at.home, "sub");
    if (!make_dir(sub) || !write(fs::join(sub, "keep-a"), "x") || !write(fs::join(sub, "keep-b"), "x"))
        return failed("making sub");
    return std::nullopt;
}

std::vector<Row> rows() {
    const auto moved_within = [](const Places& at) { return fs::join(at.folder, "moved"); };
    return {
        {"DeepReadOnlyTree", fill, std::nullopt, {}, {}},
        {"HardLinkToAFileOutside",
         [](const Places& at) -> std::optional<std::string> {
             if (!::CreateHardLinkW(path(fs::join(at.home, "link")).c_str(), path(fs::join(at.outside, "keep")).c_str(),
                                    nullptr))
                 return failed("CreateHardLinkW");
             return std::nullopt;
         },
         std::nullopt,
         {},
         {}},
        {"JunctionToAFolderOutside",
         [](const Places& at) { return selftest::windows::make_junction(fs::join(at.home, "link"), at.outside); },
         std::nullopt,
         {},
         {}},
        {"DirectoryLinkToAFolderOutside",
         [](const Places& at) {
             return selftest::windows::make_directory_symlink(fs::join(at.home, "link"), at.outside);
         },
         std::nullopt,
         {},
         {}},
        {"HomeDeleted",
         [](const Places& at) -> std::optional<std::string> {
             if (!::DeleteFileW(path(fs::join(at.home, "last-seen-version.json")).c_str()) ||
                 !::RemoveDirectoryW(path(at.home).c_str()))
                 return failed("deleting the home");
             return std::nullopt;
         },
         std::nullopt,
         {},
         {}},
        {"HomeMovedWithinItsFolderAndAFileLeftInItsPlace",
         [moved_within](const Places& at) -> std::optional<std::string> {
             if (auto error = fill(at)) return error;
             if (!move(at.home, moved_within(at)) || !write(at.home, "tool's")) return failed("moving the home");
             return std::nullopt;
         },
         std::nullopt,
         {"home"},
         {}},
        {"HomeMovedAndAJunctionToOutsideLeftInItsPlace",
         [moved_within](const Places& at) -> std::optional<std::string> {
             if (!move(at.home, moved_within(at))) return failed("moving the home");
             return selftest::windows::make_junction(at.home, at.outside);
         },
         std::nullopt,
         {},
         {}},
        // Windows deletes by handle wherever the home went; Wine deletes by
        // the name a handle was opened by, and the home stays, named.
        {"FilledHomeMovedOutOfItsFolder",
         [](const Places& at) -> std::optional<std::string> {
             if (auto error = fill(at)) return error;
             if (!move(at.home, fs::join(at.elsewhere, "moved"))) return failed("moving the home");
             return std::nullopt;
         },
         under_wine() ? std::optional<int>(ERROR_NOT_SUPPORTED) : std::nullopt,
         {},
         {}},
        {"EmptyHomeMovedOutOfItsFolder",
         [](const Places& at) -> std::optional<std::string> {
             if (!move(at.home, fs::join(at.elsewhere, "moved"))) return failed("moving the home");
             return std::nullopt;
         },
         under_wine() ? std::optional<int>(ERROR_NOT_SUPPORTED) : std::nullopt,
         {},
         {}},
        // The folder being emptied is moved out midway. Windows empties and
        // deletes it where it went, by handle; Wine, whose handle keeps the
        // old name, cannot tell its entries from links: they stay, named.
        {"FolderMovedOutMidway",
         make_sub,
         under_wine() ? std::optional<int>(ERROR_CANT_ACCESS_FILE) : std::nullopt,
         {},
         [](const Places& at) -> std::optional<std::string> {
             if (!move(fs::join(at.home, "sub"), fs::join(at.elsewhere, "sub"))) return failed("moving sub");
             return std::nullopt;
         }},
        // The same, with a junction to the folder outside put in its place:
        // never entered. It came after the listing, so it stays, and the
        // home with it, named.
        {"FolderSwappedForAJunctionMidway",
         make_sub,
         ERROR_DIR_NOT_EMPTY,
         {},
         [](const Places& at) -> std::optional<std::string> {
             if (!move(fs::join(at.home, "sub"), fs::join(at.elsewhere, "sub"))) return failed("moving sub");
             return selftest::windows::make_junction(fs::join(at.home, "sub"), fs::join(at.outside, "src"));
         }},
    };
}

// The row's midway step, run once by the removal's seam.
struct Midway {
    const Places* at = nullptr;
    const Spoil* spoil = nullptr;
    bool done = false;
    std::optional<std::string> refused;
};
Midway midway;

void midway_step(const std::string& entry) {
    if (midway.done || !entry.starts_with(fs::join(midway.at->home, "sub\\"))) return;
    midway.done = true;
    midway.refused = (*midway.spoil)(*midway.at);
}

class HeldHome : public ::testing::TestWithParam<Row> {
protected:
    Places places() const {
        return {(scratch_ / "temp").string(), {}, (scratch_ / "outside").string(), (scratch_ / "elsewhere").string()};
    }

    // The files outside and what each holds.
    static std::vector<std::string> outside_files(const Places& at) {
        return {fs::join(at.outside, "keep"), fs::join(at.outside, "src\\keep-a"), fs::join(at.outside, "src\\keep-b")};
    }

    selftest::ScratchDir scratch_;
};

TEST_P(HeldHome, GoesOrIsNamedAndNothingOutsideIsTouched) {
    const Row& row = GetParam();
    Places at = places();
    for (const auto& dir : {at.folder, at.outside, at.elsewhere, fs::join(at.outside, "src")})
        ASSERT_TRUE(make_dir(dir));
    for (const auto& file : outside_files(at)) ASSERT_TRUE(write(file, "kept"));
    ::SetFileAttributesW(path(outside_files(at)[0]).c_str(), FILE_ATTRIBUTE_READONLY);

    const auto folder = fs::HeldFolder::open(at.folder);
    ASSERT_TRUE(folder) << folder.error().render();
    auto made = fs::MadeDir::make_private(folder.value(), "home");
    ASSERT_TRUE(made) << made.error().render();
    at.home = made.value().path();
    ASSERT_TRUE(write(fs::join(at.home, "last-seen-version.json"), "{}"));
    if (const auto refused = row.spoil(at)) GTEST_SKIP() << *refused;

    midway = {&at, &row.midway, false, std::nullopt};
    std::optional<fs::RemovalError> error;
    {
        const platform::windows::removal_seam::Replacement seam(row.midway ? midway_step : nullptr);
        error = made.value().remove();
    }
    if (row.midway) {
        EXPECT_TRUE(midway.done) << "the removal never reached sub";
        if (midway.refused) GTEST_SKIP() << *midway.refused;
    }
    for (const auto& file : outside_files(at)) {
        const auto kept = fs::read_file(file);
        EXPECT_TRUE(kept && kept.value() == "kept") << file;
    }
    if (row.stays_with) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->error.code, *row.stays_with) << error->error.render();
        EXPECT_TRUE(error->path.starts_with(at.home)) << error->path;
    } else {
        EXPECT_FALSE(error) << error->error.render() << " at " << error->path;
        EXPECT_EQ(names_in(at.folder), row.left_in_folder);
        EXPECT_EQ(names_in(at.elsewhere), std::vector<std::string>{});
    }
    ::SetFileAttributesW(path(outside_files(at)[0]).c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(HostileHome, HeldHome, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// The checks after a tool run: what each change reads as.
TEST(HeldHomeCheck, SaysWhatBecameOfTheHome) {
    const selftest::ScratchDir scratch;
    const std::string folder_path = (scratch / "temp").string();
    ASSERT_TRUE(make_dir(folder_path));
    const auto folder = fs::HeldFolder::open(folder_path);
    ASSERT_TRUE(folder);

    auto in_place = fs::MadeDir::make_private(folder.value(), "kept");
    ASSERT_TRUE(in_place);
    EXPECT_TRUE(in_place.value().check().unchanged());

    auto moved = fs::MadeDir::make_private(folder.value(), "moved");
    ASSERT_TRUE(moved);
    ASSERT_TRUE(move(moved.value().path(), fs::join(folder_path, "away")));
    ASSERT_TRUE(write(moved.value().path(), "tool's"));
    const auto check = moved.value().check();
    EXPECT_EQ(check.fate, fs::DirEntryCheck::Fate::moved);
    EXPECT_EQ(check.in_its_place, fs::EntryType::regular);

    // The sentinel is read in the home that was made, wherever it went.
    ASSERT_TRUE(write(fs::join(folder_path, "away\\last-seen-version.json"), "moved"));
    ASSERT_TRUE(write(fs::join(in_place.value().path(), "last-seen-version.json"), "in place"));
    const auto read = moved.value().read_regular_file("last-seen-version.json", 64);
    ASSERT_TRUE(read) << read.error().render();
    EXPECT_EQ(read.value().bytes, "moved");
    EXPECT_EQ(in_place.value().read_regular_file("last-seen-version.json", 64).value().bytes, "in place");
    EXPECT_EQ(in_place.value().read_regular_file("absent", 64).error().kind(), "NotFound");

    EXPECT_FALSE(in_place.value().remove());
    EXPECT_FALSE(moved.value().remove());
    EXPECT_EQ(names_in(folder_path), std::vector<std::string>{"moved"});
}

}  // namespace
