#pragma once
// Paths as the wide-character file API takes them.

#include <optional>
#include <string>
#include <string_view>

namespace platform::windows {

// `path` (WTF-8, either slash) made absolute and given the "\\?\" prefix, so
// that neither MAX_PATH nor the name rules of the Win32 layer limit it.
// Absent when the bytes do not convert.
std::optional<std::wstring> native_path(std::string_view path);

}  // namespace platform::windows
