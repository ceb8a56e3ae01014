#pragma once

#include <string_view>

namespace harness::core {

// Once per process, on the main thread: fills closed standard descriptors,
// names the thread, keeps a closed pipe from killing the process and makes a
// failure that cannot unwind still show what the case printed. (The standard
// streams are routed through capture before main; see entry.cpp.)
void prepare_process();

// Ends the process at once: what the calling thread captured goes to stdout,
// then `report` to stderr.
[[noreturn]] void abort_with(std::string_view report);

}  // namespace harness::core
