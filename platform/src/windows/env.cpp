#include "platform/env.hpp"

#include <windows.h>

#include "platform/windows/wide.hpp"

// The environment as Windows keeps it: UTF-16, names without regard to case.
// The C runtime's narrow copy is neither read nor kept up to date.
namespace platform::env {
namespace {

std::optional<std::wstring> wide_name(std::string_view name) {
    if (name.empty() || name.find('=') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    return windows::to_wide(name);
}

}  // namespace

std::optional<std::string> get_bytes(std::string_view name) {
    const auto wide = wide_name(name);
    if (!wide) return std::nullopt;
    std::wstring value(64, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(wide->c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();  // set, and empty
        }
        // Too small: n is the size it needs, terminator included.
        if (n >= value.size()) {
            value.resize(n);
            continue;
        }
        value.resize(n);
        return windows::from_wide(value);
    }
}

Status set(std::string_view name, std::string_view value) {
    const auto wide = wide_name(name);
    if (!wide || value.find('\0') != std::string_view::npos) return OsError{ERROR_INVALID_PARAMETER};
    const auto wide_value = windows::to_wide(value);
    if (!wide_value) return OsError{ERROR_NO_UNICODE_TRANSLATION};
    if (!::SetEnvironmentVariableW(wide->c_str(), wide_value->c_str())) return OsError::last();
    return std::nullopt;
}

Status remove(std::string_view name) {
    const auto wide = wide_name(name);
    if (!wide) return OsError{ERROR_INVALID_PARAMETER};
    if (!::SetEnvironmentVariableW(wide->c_str(), nullptr) && ::GetLastError() != ERROR_ENVVAR_NOT_FOUND)
        return OsError::last();
    return std::nullopt;
}

std::vector<std::string> names() {
    std::vector<std::string> out;
    wchar_t* block = ::GetEnvironmentStringsW();
    if (block == nullptr) return out;
    for (const wchar_t* entry = block; *entry != L'\0';) {
        const std::wstring_view line(entry);
        // Entries such as "=C:=C:\\dir" keep the current directory of each
        // drive; their name starts with the '='.
        const std::size_t eq = line.find(L'=', 1);
        out.push_back(windows::from_wide(line.substr(0, eq)));
        entry += line.size() + 1;
    }
    ::FreeEnvironmentStringsW(block);
    return out;
}

}  // namespace platform::env
