/*
 * Turns a path into its absolute `\\?\` form, which the system takes without the MAX_PATH limit,
 * or gives nullopt for one that is empty, holds a NUL or cannot be converted.
 */
#include "platform/windows/native_path.hpp"

#include <windows.h>

#include "platform/windows/wide.hpp"

namespace platform::windows {

std::optional<std::wstring> native_path(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    const auto wide = to_wide(path);
    if (!wide) return std::nullopt;
    if (wide->starts_with(L"\\\\?\\")) return wide;
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(wide->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return std::nullopt;
        // Success returns a length without the terminator; a short buffer returns the size needed
        // with it.
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    if (full.starts_with(L"\\\\.\\")) return full;  // a device
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace platform::windows
