#pragma once
// Whether a descriptor is a terminal, which decides colour.

namespace platform {

bool is_console(int fd);

}  // namespace platform
