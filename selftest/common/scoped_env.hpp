#pragma once
// Changes environment variables for one test and puts every one back as it
// was, with the exact bytes it had, unset ones included, so tests never leak
// into each other.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.hpp"

namespace selftest {

class ScopedEnv {
public:
    ScopedEnv() = default;
    // Putting back bytes this process read itself cannot be refused.
    ~ScopedEnv() {
        // Reverse order, so a name changed twice ends at its first saved value.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) (void)platform::env::set(it->first, *it->second);
            else (void)platform::env::remove(it->first);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const std::string& name, const std::string& value) { assign(name, value); }
    void remove(const std::string& name) { assign(name, std::nullopt); }
    // Sets `name` to `value`, or removes it when there is none.
    void assign(const std::string& name, const std::optional<std::string>& value) {
        saved_.emplace_back(name, platform::env::get_bytes(name));
        const auto error = value ? platform::env::set(name, *value) : platform::env::remove(name);
        if (error) throw std::runtime_error("cannot change " + name + ": " + error->render());
    }
    // Removes every variable whose name starts with `prefix`.
    void remove_prefixed(const std::string& prefix) {
        for (const auto& name : platform::env::names())
            if (name.rfind(prefix, 0) == 0) remove(name);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace selftest
