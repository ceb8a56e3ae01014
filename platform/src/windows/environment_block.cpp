/*
 * Builds a child's environment in two passes. The requested changes are first checked, converted
 * to UTF-16 and reduced to one per name. This process's entries are then copied in order, with a
 * changed one replaced or dropped where it stood, and the changes that matched none are appended.
 */
#include "environment_block.hpp"

#include <windows.h>

#include <optional>

#include "platform/windows/wide.hpp"

namespace platform::windows {
namespace {

struct WideChange {
    std::wstring name;
    std::optional<std::wstring> value;
    // Set once the change is dealt with, so that the last loop does not add it again.
    bool placed = false;
};

bool same_name(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring_view entry_name(std::wstring_view entry) {
    // "=C:=C:\dir" entries keep each drive's directory; the '=' leads the name.
    const auto eq = entry.find(L'=', 1);
    // For "=C:=C:\dir" the search from index 1 finds the '=' at index 3, which gives the name
    // "=C:".
    return eq == std::wstring_view::npos ? entry : entry.substr(0, eq);
}

// The last change of each name, in the order names were first given.
Result<std::vector<WideChange>> effective_changes(const std::vector<process::EnvChange>& changes) {
    std::vector<WideChange> out;
    for (const auto& change : changes) {
        // The explicit length 2 keeps the NUL in the set; a plain literal would end before it.
        const bool bad_name =
            change.name.empty() || change.name.find_first_of(std::string_view("=\0", 2)) != std::string::npos;
        if (bad_name || (change.value && change.value->find('\0') != std::string::npos))
            return OsError{ERROR_INVALID_PARAMETER};
        auto name = to_wide(change.name);
        std::optional<std::wstring> value;
        if (change.value) value = to_wide(*change.value);
        if (!name || (change.value && !value)) return OsError{ERROR_NO_UNICODE_TRANSLATION};
        WideChange* existing = nullptr;
        for (auto& earlier : out)
            if (same_name(earlier.name, *name)) existing = &earlier;
        // Setting "Path" and later "PATH" leaves one change, spelled "Path", with the later value.
        if (existing) existing->value = std::move(value);
        else out.push_back({std::move(*name), std::move(value), false});
    }
    return out;
}

}  // namespace

Result<std::wstring> environment_block(const std::vector<process::EnvChange>& changes) {
    auto effective = effective_changes(changes);
    if (!effective) return effective.error();
    auto& wanted = effective.value();
    std::wstring block;
    const auto place = [&](WideChange& change) {
        // Marked before the value is looked at, so a removal counts as placed too.
        change.placed = true;
        if (!change.value) return;
        block += change.name;
        block += L'=';
        block += *change.value;
        block += L'\0';
    };
    if (wchar_t* current = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = current; *entry != L'\0';) {
            const std::wstring_view line(entry);
            entry += line.size() + 1;
            WideChange* change = nullptr;
            for (auto& candidate : wanted)
                if (same_name(candidate.name, entry_name(line))) change = &candidate;
            if (change == nullptr) {
                block += line;
                block += L'\0';
            } else if (!change->placed) {
                place(*change);  // a name listed twice is given once, or not at all
            }
        }
        ::FreeEnvironmentStringsW(current);
    }
    for (auto& change : wanted)
        if (!change.placed) place(change);
    // "A=1" ends with its own terminator and the final one; with no entries, both have to be added
    // here.
    if (block.empty()) block += L'\0';  // an empty block still ends with two
    block += L'\0';
    return block;
}

}  // namespace platform::windows
