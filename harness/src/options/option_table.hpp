#pragma once
// The vocabulary of the command line, shared by the parser and the help screen.

#include <span>
#include <string_view>

namespace harness::options {

struct OptionDefinition {
    std::string_view short_name;  // one letter, empty when there is only a long name
    std::string_view long_name;   // empty when there is only a short name
    std::string_view value_name;  // empty for flags
    bool repeatable = false;
    bool shown_in_help = true;
    // Lines after the first start with twelve spaces; the help screen re-flows them.
    std::string_view help;

    bool takes_value() const { return !value_name.empty(); }
    // The name that identifies the option in lookups and duplicate errors.
    std::string_view canonical_name() const { return long_name.empty() ? short_name : long_name; }
};

// Every option in help-screen order.
std::span<const OptionDefinition> option_table();

}  // namespace harness::options
