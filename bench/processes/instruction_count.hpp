#pragma once
// Instructions a program executes, counted by callgrind: a figure that the
// machine's timing noise cannot touch.

#include <cstdint>
#include <optional>

#include "measured_run.hpp"

namespace bench {

// Absent when valgrind is not installed or its count cannot be read.
std::optional<std::uint64_t> instructions_of(const Command& command);

}  // namespace bench
