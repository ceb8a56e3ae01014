#pragma once
// A private temporary directory (in TMPDIR) for one test, removed with its
// contents afterwards, locked directories in it included.

#include <filesystem>
#include <string>

namespace selftest {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Whether the directory holds nothing.
    bool empty() const;

private:
    std::filesystem::path path_;
};

}  // namespace selftest
