#pragma once
// Sets MAV_HOME, CLAUDE_PLUGIN_ROOT and MAV_OVERRIDE_PKG_VERSION in this process
// and puts each back as it was when the guard ends, byte for byte, also a
// value that is not UTF-8. Hold ENV_LOCK around it.

#include <optional>
#include <string>

namespace support {

class EnvGuard {
public:
    EnvGuard(const std::string& home, const std::string& plugin_root, std::optional<std::string> version);
    ~EnvGuard() noexcept(false);
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    // The bytes each variable held, or absent when it was unset.
    std::optional<std::string> prev_home;
    std::optional<std::string> prev_plugin_root;
    std::optional<std::string> prev_version;
};

}  // namespace support
