#pragma once
// Turns a command line into an options record, the help request or an error.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "harness/internal/options.hpp"

namespace harness {

// Reads an environment setting as text; absent when unset or not valid UTF-8.
using SettingReader = std::function<std::optional<std::string>(std::string_view name)>;

struct HelpRequested {
    std::string program;  // the program path, "..." when the list was empty

    bool operator==(const HelpRequested&) const = default;
};

// A command-line error: written as "error: " + text, exit status 101.
struct UsageError {
    std::string text;

    bool operator==(const UsageError&) const = default;
};

// A bad environment setting (shuffle seed, time thresholds): ends the program
// as a failure of the main thread with this message.
struct SettingFailure {
    std::string message;
    Backtrace backtrace = Backtrace::off;  // for the failure's own report

    bool operator==(const SettingFailure&) const = default;
};

using ParseResult = std::variant<Options, HelpRequested, UsageError, SettingFailure>;

// `args` includes the program path as its first element.
ParseResult parse_options(const std::vector<std::string>& args, const SettingReader& settings);

// The whole help screen for `program`, ending in a line end.
std::string help_screen(std::string_view program);

}  // namespace harness
