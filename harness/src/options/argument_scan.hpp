#pragma once
// First pass over the command line: which options occur, with which values,
// and which arguments are filters. Meaning is given to them afterwards.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "options/option_table.hpp"

namespace harness::options {

class ScannedArguments {
public:
    explicit ScannedArguments(std::span<const OptionDefinition> table);

    void record(std::size_t option_index, std::string value);
    void add_filter(std::string filter) { filters_.push_back(std::move(filter)); }

    bool given(std::string_view canonical_name) const { return !values(canonical_name).empty(); }
    // One entry per occurrence, in command-line order; flags record an empty text.
    const std::vector<std::string>& values(std::string_view canonical_name) const;
    const std::vector<std::string>& filters() const { return filters_; }

private:
    std::span<const OptionDefinition> table_;
    std::vector<std::vector<std::string>> occurrences_;
    std::vector<std::string> filters_;
};

// `args` without the program path. On failure yields the error text (without
// "error: "). Problems within an argument are reported in argument order;
// repeated options are reported only after the whole line was read, in table
// order.
std::variant<ScannedArguments, std::string> scan_arguments(std::span<const std::string> args,
                                                           std::span<const OptionDefinition> table);

}  // namespace harness::options
