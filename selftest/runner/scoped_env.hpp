#pragma once
// Changes environment variables for one test and puts every one back as it
// was, including variables that were unset.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.hpp"

namespace runner_test {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv() {
        // Reverse order, so a name changed twice ends at its first saved value.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) platform::env::set(it->first, *it->second);
            else platform::env::remove(it->first);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const std::string& name, const std::string& value) {
        save(name);
        platform::env::set(name, value);
    }
    void remove(const std::string& name) {
        save(name);
        platform::env::remove(name);
    }
    // Removes every variable whose name starts with `prefix`.
    void remove_prefixed(const std::string& prefix) {
        for (const auto& name : platform::env::names())
            if (name.rfind(prefix, 0) == 0) remove(name);
    }

private:
    void save(const std::string& name) { saved_.emplace_back(name, platform::env::get_bytes(name)); }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace runner_test
