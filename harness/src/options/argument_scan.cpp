/*
 * Sorts a command line into option occurrences and filters in one pass from left to right, guided
 * by the option table. Each argument is a filter, a long option or a group of short ones, and its
 * values are stored under the option's table index. The first bad argument ends the scan with an
 * error text; repeats are checked once everything has been read. The result keeps only a view of
 * the table, so the table's storage must outlive it.
 */
#include "options/argument_scan.hpp"

#include <optional>
#include <stdexcept>

namespace harness::options {

namespace {

std::optional<std::size_t> find_long(std::span<const OptionDefinition> table, std::string_view name) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The check for an empty name keeps "--=x", whose name part is empty, from matching an
        // option that has only a short name.
        if (!table[i].long_name.empty() && table[i].long_name == name) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> find_short(std::span<const OptionDefinition> table, std::string_view letter) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!table[i].short_name.empty() && table[i].short_name == letter) return i;
    }
    return std::nullopt;
}

// One character of a short-option group. Taking a whole UTF-8 sequence keeps
// an error message from splitting a non-ASCII letter in half.
std::string_view letter_at(std::string_view group, std::size_t pos) {
    // The lead byte alone gives the length: 0xC3 means two bytes, 0xE2 three. A stray continuation
    // byte counts as one, so the scan always advances.
    const auto lead = static_cast<unsigned char>(group[pos]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF7) length = 4;
    else if (lead >= 0xE0) length = lead <= 0xEF ? 3 : 1;
    else if (lead >= 0xC0) length = 2;
    // substr stops at the end of the group, so a sequence cut short yields just the bytes that are
    // there.
    return group.substr(pos, length);
}

std::string unrecognized(std::string_view name) { return "Unrecognized option: '" + std::string(name) + "'"; }

std::string missing_argument(std::string_view name) { return "Argument to option '" + std::string(name) + "' missing"; }

}  // namespace

// One list per table entry at the same index, empty until the option occurs.
ScannedArguments::ScannedArguments(std::span<const OptionDefinition> table)
    : table_(table), occurrences_(table.size()) {}

void ScannedArguments::record(std::size_t option_index, std::string value) {
    occurrences_.at(option_index).push_back(std::move(value));
}

const std::vector<std::string>& ScannedArguments::values(std::string_view canonical_name) const {
    for (std::size_t i = 0; i < table_.size(); ++i) {
        if (table_[i].canonical_name() == canonical_name) return occurrences_[i];
    }
    // Asking for a name the table lacks is a programming error, unlike an option that was not
    // given, which yields an empty list.
    throw std::logic_error("option not in the table: " + std::string(canonical_name));
}

std::variant<ScannedArguments, std::string> scan_arguments(std::span<const std::string> args,
                                                           std::span<const OptionDefinition> table) {
    ScannedArguments scanned(table);
    std::size_t i = 0;
    // A value option without an attached value swallows the next argument,
    // whatever it looks like, so "--skip --list" skips "--list".
    auto next_argument = [&]() -> std::optional<std::string> {
        if (i + 1 >= args.size()) return std::nullopt;
        // Advancing the shared index here keeps the outer loop from reading the value again as an
        // argument.
        return args[++i];
    };

    for (; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") {
            // Everything after "--" is a filter, even text that looks like an option. The inner
            // loop uses up the arguments.
            for (++i; i < args.size(); ++i) scanned.add_filter(args[i]);
            break;
        }
        // An empty argument and a lone "-" are filters too.
        if (arg.size() < 2 || arg.front() != '-') {
            scanned.add_filter(args[i]);
            continue;
        }

        if (arg.starts_with("--")) {
            const std::string_view body = arg.substr(2);
            const std::size_t equals = body.find('=');
            // Without an equals sign, find gives npos and the name is the whole body. Only the
            // first sign splits: "--skip=a=b" has the value "a=b".
            const std::string_view name = body.substr(0, equals);
            const auto index = find_long(table, name);
            if (!index) return unrecognized(name);
            if (!table[*index].takes_value()) {
                if (equals != std::string_view::npos) {
                    return "Option '" + std::string(name) + "' does not take an argument";
                }
                // The empty text still adds an entry, which is how given() sees a flag.
                scanned.record(*index, {});
            } else if (equals != std::string_view::npos) {
                // "--skip=" records an empty value and does not take the next argument.
                scanned.record(*index, std::string(body.substr(equals + 1)));
            } else if (auto value = next_argument()) {
                scanned.record(*index, std::move(*value));
            } else {
                return missing_argument(name);
            }
            continue;
        }

        // A group of short flags; the first letter that takes a value takes
        // the rest of the group, or the next argument when nothing is left.
        const std::string_view group = arg.substr(1);
        for (std::size_t pos = 0; pos < group.size();) {
            const std::string_view letter = letter_at(group, pos);
            pos += letter.size();
            const auto index = find_short(table, letter);
            if (!index) return unrecognized(letter);
            if (!table[*index].takes_value()) {
                scanned.record(*index, {});
                continue;
            }
            if (pos < group.size()) {
                // If a is a flag and b takes a value, "-abc" records a, then b with "c". An equals
                // sign is not special here: "-b=c" gives "=c".
                scanned.record(*index, std::string(group.substr(pos)));
            } else if (auto value = next_argument()) {
                scanned.record(*index, std::move(*value));
            } else {
                return missing_argument(letter);
            }
            break;
        }
    }

    // Flags count as well, so giving one twice is an error unless it is repeatable.
    for (const OptionDefinition& option : table) {
        if (!option.repeatable && scanned.values(option.canonical_name()).size() > 1) {
            return "Option '" + std::string(option.canonical_name()) + "' given more than once";
        }
    }
    return scanned;
}

}  // namespace harness::options
