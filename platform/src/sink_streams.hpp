#pragma once
// Points std::cout, std::cerr and std::clog at a sink, for where routing the C
// streams does not reach them: Windows, whose C runtime has no stream over
// functions, and libc++, whose C++ streams keep the C streams they found when
// its own initialiser built them, before any of the program's ran.

#include "platform/stdio_route.hpp"

namespace platform::detail {

void route_cpp_streams(StdioSink sink);

}  // namespace platform::detail
