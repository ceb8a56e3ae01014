#include "scratch_dir.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <string>

#include "platform/fs.hpp"

namespace selftest {

ScratchDir::ScratchDir() {
    std::string pattern = platform::fs::join(platform::fs::temp_dir(), "selftest.XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// A destructor has nowhere to report a removal that failed.
ScratchDir::~ScratchDir() { (void)platform::fs::remove_tree(path_.native()); }

bool ScratchDir::empty() const { return std::filesystem::is_empty(path_); }

}  // namespace selftest
