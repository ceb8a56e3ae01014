#pragma once
// Where `rook` is: the build system's tool-path variable, else beside the
// test program.

#include <optional>
#include <string>
#include <string_view>

namespace support {

inline constexpr std::string_view TOOL_PATH_PREFIX = "BUILD_EXE_";
inline constexpr std::string_view TOOL_PATH_VARIABLE = "BUILD_EXE_rook";

// `rook` in the executable's directory, or in its parent when that directory
// is named "deps"; absent when nothing at all is there.
std::optional<std::string> tool_beside(std::string_view executable);

// The tool's path, checked to be a regular file. Fails the case otherwise.
std::string locate_tool();

}  // namespace support
