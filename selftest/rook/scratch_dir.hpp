#pragma once

#include <filesystem>

namespace rook_selftest {

// A fresh directory under the system temporary directory, removed with all
// its contents when the owner goes, whether the test passed or not.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace rook_selftest
