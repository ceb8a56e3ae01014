#include "env_guard.hpp"

#include <exception>
#include <string_view>

#include "harness/capture.hpp"
#include "harness/failure.hpp"
#include "platform/env.hpp"
#include "text/utf8.hpp"

namespace support {
namespace {

constexpr std::string_view home_key = "MAV_HOME";
constexpr std::string_view plugin_root_key = "CLAUDE_PLUGIN_ROOT";
constexpr std::string_view version_key = "MAV_OVERRIDE_PKG_VERSION";

// The failure message of a refused change, or absent when it went through.
std::optional<std::string> change_variable(std::string_view key, const std::optional<std::string>& value) {
    if (value) {
        if (const auto error = platform::env::set(key, *value))
            return "failed to set environment variable `" + text::debug_quote(key) + "` to `" +
                   text::debug_quote(*value) + "`: " + error->render();
    } else if (const auto error = platform::env::remove(key)) {
        return "failed to remove environment variable `" + text::debug_quote(key) + "`: " + error->render();
    }
    return std::nullopt;
}

}  // namespace

EnvGuard::EnvGuard(const std::string& home, const std::string& plugin_root, std::optional<std::string> version)
    : prev_home(platform::env::get_bytes(home_key)),
      prev_plugin_root(platform::env::get_bytes(plugin_root_key)),
      prev_version(platform::env::get_bytes(version_key)) {
    const std::pair<std::string_view, std::optional<std::string>> changes[] = {
        {home_key, home},
        {plugin_root_key, plugin_root},
        {version_key, std::move(version)},
    };
    const std::optional<std::string>* previous[] = {&prev_home, &prev_plugin_root, &prev_version};
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        auto refusal = change_variable(changes[i].first, changes[i].second);
        if (!refusal) continue;
        // No guard exists yet to undo what went through, so undo it here: a
        // failed case must not leave the process environment changed.
        for (std::size_t done = 0; done < i; ++done) (void)change_variable(changes[done].first, *previous[done]);
        harness::fail(std::move(*refusal));
    }
}

EnvGuard::~EnvGuard() noexcept(false) {
    std::optional<std::string> first_refusal;
    for (auto [key, value] : {std::pair{home_key, &prev_home}, std::pair{plugin_root_key, &prev_plugin_root},
                              std::pair{version_key, &prev_version}}) {
        auto refusal = change_variable(key, *value);
        if (!refusal) continue;
        if (std::uncaught_exceptions() > 0 || first_refusal) {
            // Only one failure can end the case, and none may be thrown while
            // it is already unwinding; the others must still not go unseen.
            harness::eprint(*refusal + "\n");
        } else {
            first_refusal = std::move(refusal);
        }
    }
    if (first_refusal) harness::fail(std::move(*first_refusal));
}

}  // namespace support
