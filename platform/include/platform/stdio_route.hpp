#pragma once
// Hands everything written through the C streams stdout and stderr to a
// function of the program's choosing.

#include <string_view>

#include "platform/os_error.hpp"

namespace platform {

// Called with 1 for stdout, 2 for stderr, and the bytes of one write.
using StdioSink = void (*)(int fd, std::string_view bytes);

// Replaces stdout and stderr with unbuffered streams that pass every write to
// `sink` at once, so printf, puts and the standard C++ streams reach it in
// order. The C++ streams take the C streams as they find them when they are
// built, so this must run before the program's first static initialiser.
// The replacements have no file descriptor: fileno() on them gives -1.
// On an error both streams stay as they were.
Status route_stdio(StdioSink sink);

}  // namespace platform
