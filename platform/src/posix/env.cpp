#include "platform/env.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>


extern "C" char** environ;  // C linkage, as <unistd.h> declares it where it does

namespace platform::env {
namespace {

// setenv and unsetenv reject such names with EINVAL; checking first keeps a
// NUL inside a string_view from silently cutting the name short.
bool valid_name(std::string_view name) {
    return !name.empty() && name.find('=') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> get_bytes(std::string_view name) {
    if (!valid_name(name)) return std::nullopt;
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

Status set(std::string_view name, std::string_view value) {
    if (!valid_name(name) || value.find('\0') != std::string_view::npos) return OsError{EINVAL};
    if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) return OsError::last();
    return std::nullopt;
}

Status remove(std::string_view name) {
    if (!valid_name(name)) return OsError{EINVAL};
    if (::unsetenv(std::string(name).c_str()) != 0) return OsError::last();
    return std::nullopt;
}

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* eq = std::strchr(*entry, '=');
        // A leading '=' belongs to the name on some systems; never split there.
        if (eq == *entry && eq != nullptr) eq = std::strchr(eq + 1, '=');
        out.emplace_back(*entry, eq ? static_cast<std::size_t>(eq - *entry) : std::strlen(*entry));
    }
    return out;
}

}  // namespace platform::env
