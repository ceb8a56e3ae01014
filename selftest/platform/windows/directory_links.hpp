#pragma once
// Directory links as a tool on Windows makes them. Each returns why it made
// none, or nothing once the link is there: Wine 8 makes no junction
// (ERROR_NOT_SUPPORTED), and its CreateSymbolicLinkW reports success and
// makes nothing, so a link is only taken as made when it can be seen.

#include <optional>
#include <string>

namespace selftest::windows {

// A junction to `target` at `link`, made as the system's own tools make one:
// a directory with a mount-point reparse point.
std::optional<std::string> make_junction(const std::string& link, const std::string& target);

// A symbolic link to the directory `target` at `link`.
std::optional<std::string> make_directory_symlink(const std::string& link, const std::string& target);

}  // namespace selftest::windows
