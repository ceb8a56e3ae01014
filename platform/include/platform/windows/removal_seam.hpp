#pragma once
// A step of a tree removal held where a test can act: the removal calls it
// with each entry's path, as its errors show it, just before it opens the
// entry, so that a test can change the tree at a chosen step, as a tool
// still running beside it could, with no thread and no waiting.

#include <string>

namespace platform::windows::removal_seam {

using Step = void (*)(const std::string& entry);

// The step in place, if a Replacement lives; nothing otherwise.
void before_open(const std::string& entry);

// Puts `step` in place for its lifetime, for every thread. Only for tests,
// one at a time.
class Replacement {
public:
    explicit Replacement(Step step);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
};

}  // namespace platform::windows::removal_seam
