#pragma once
// A temporary directory for one test, removed with its contents afterwards.

#include <filesystem>

namespace selftest {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Whether the directory holds nothing.
    bool empty() const;

private:
    std::filesystem::path path_;
};

}  // namespace selftest
