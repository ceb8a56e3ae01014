#pragma once
// A private scratch directory for one test, removed with its contents at the
// end of the test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/fs.hpp"

namespace runner_test {

class TempTree {
public:
    TempTree() {
        static int counter = 0;
        path_ = std::filesystem::path(platform::fs::temp_dir()) /
                ("runner-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        const auto error = platform::fs::make_private_dir(path_);
        if (error) ADD_FAILURE() << "cannot create " << path_ << ": " << error->render();
    }
    ~TempTree() { platform::fs::remove_tree(path_.native()); }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace runner_test
