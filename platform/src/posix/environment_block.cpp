/*
 * Merges a request's changes into this process's environment and builds the pointer arrays that a
 * child's start takes. child_environment() first reduces the changes to the last one for each
 * name, refusing the whole request at the first invalid one. It then walks environ, and after that
 * the names environ did not have. pointers() borrows the strings' own storage, so they must not be
 * modified or moved while the array is in use.
 */
#include "environment_block.hpp"

#include <cerrno>
#include <cstddef>
#include <unordered_map>

extern "C" char** environ;  // C linkage, as <unistd.h> declares it where it does

namespace platform::process::detail {
namespace {

bool valid_env_name(std::string_view name) {
    return !name.empty() && name.find('=') == std::string_view::npos && !has_nul(name);
}

// The search starts at index 1, so "=C:=x" has the name "=C:".
std::string_view entry_name(std::string_view entry) {
    // A leading '=' belongs to the name on some systems; never split there.
    const auto eq = entry.find('=', 1);
    return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

}  // namespace

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

Result<std::vector<std::string>> child_environment(const std::vector<EnvChange>& changes) {
    // The keys are views into `changes`, which stays untouched throughout the call.
    std::unordered_map<std::string_view, std::size_t> last_change;  // name -> index into `changes`
    std::vector<std::string_view> order;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const auto& change = changes[i];
        if (!valid_env_name(change.name) || (change.value && has_nul(*change.value))) return OsError{EINVAL};
        // The last change wins but the first mention sets the place: A=1, B=2, A=3 gives the order
        // A, B, with A at index 2.
        auto [it, inserted] = last_change.try_emplace(change.name, i);
        if (inserted) order.push_back(change.name);
        else it->second = i;
    }
    std::vector<std::string> entries;
    std::vector<bool> placed(changes.size(), false);
    // Reads the value unchecked, so callers first make sure the change has one.
    auto place = [&](std::size_t index) {
        placed[index] = true;
        entries.push_back(changes[index].name + "=" + *changes[index].value);
    };
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const auto found = last_change.find(entry_name(*entry));
        if (found == last_change.end()) {
            entries.emplace_back(*entry);
            continue;
        }
        // A name listed twice in the environment is given once, or not at all.
        const std::size_t index = found->second;
        // A change without a value places nothing, which is how a variable is removed.
        if (changes[index].value && !placed[index]) place(index);
    }
    for (const auto name : order) {
        const std::size_t index = last_change.at(name);
        if (changes[index].value && !placed[index]) place(index);
    }
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace platform::process::detail
