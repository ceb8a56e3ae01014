#pragma once
// Environment settings of the program's own, which the harness checks and
// announces for it without knowing what they mean.

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "harness/internal/parse_options.hpp"

namespace harness {

struct ProgramSetting {
    std::string_view name;
    // What a valid value is, as it completes "<name> is `<value>`, should be ".
    std::string_view expected;
    bool (*valid)(std::string_view value) = nullptr;
    // The line a run shows before its running line while the setting has this
    // (valid) value; empty for none. Null: the setting never shows one.
    std::string (*banner)(std::string_view value) = nullptr;
};

using ProgramSettings = std::span<const ProgramSetting>;

// The banner lines of the settings that are set, in table order, once every
// set value is valid; otherwise the error that refuses the run, for the first
// setting with a bad value. A value that is not valid UTF-8 counts as unset,
// as the harness's own settings do.
std::variant<std::vector<std::string>, UsageError> check_program_settings(ProgramSettings settings,
                                                                          const SettingReader& read);

}  // namespace harness
