#pragma once
// What the in-process benchmarks share: the tools they run and a home that
// stays the same from run to run.

#include <filesystem>
#include <string>

namespace bench {

// A temporary home whose sentinel already records 9.9.9, so every run of the
// tool does the same work (read the record, print nothing). Removed at exit.
const std::filesystem::path& primed_home();

// Points the test program's tool lookup (BUILD_EXE_rook) at `tool`.
void use_tool(const char* tool);

}  // namespace bench
