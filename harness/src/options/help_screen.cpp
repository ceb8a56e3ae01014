#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "harness/internal/parse_options.hpp"
#include "options/option_table.hpp"

namespace harness {

namespace {

constexpr std::size_t description_column = 24;
constexpr std::size_t description_width = 54;

constexpr std::string_view explanation =
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag to a value other than \"0\".\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n"
    "    test          - The entry is a test case: its body runs once and the case\n"
    "                    passes when the body returns normally.\n"
    "    benchmark     - The entry is a benchmark: its body is measured with\n"
    "                    --bench and otherwise run once like a test.\n"
    "    should-panic  - The case passes only when its body fails. With an\n"
    "                    expected text, the failure message must also contain it.\n"
    "    ignore        - The case is not run and is reported as ignored. Use\n"
    "                    --ignored or --include-ignored to run ignored cases.\n";

// Display width in characters, so a non-ASCII help text lines up too.
std::size_t width(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Calls `visit` with each word of `line` (runs of anything but blanks).
template <typename Visit>
void for_each_word(std::string_view line, Visit visit) {
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && is_blank(line[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && !is_blank(line[pos])) ++pos;
        if (pos > start) visit(line.substr(start, pos - start));
    }
}

// Greedy fill of each stored line on its own, appended to `out` with
// `separator` between pieces; a word too long for a piece gets a piece to
// itself instead of being cut.
void append_reflowed(std::string& out, std::string_view help, std::string_view separator) {
    bool any_piece = false;
    std::size_t pos = 0;
    while (pos <= help.size()) {
        const std::size_t end = std::min(help.find('\n', pos), help.size());
        bool piece_open = false;  // a stored line never continues the piece before it
        std::size_t piece_width = 0;
        for_each_word(help.substr(pos, end - pos), [&](std::string_view word) {
            const std::size_t word_width = width(word);
            if (piece_open && piece_width + 1 + word_width <= description_width) {
                out += ' ';
                out += word;
                piece_width += 1 + word_width;
                return;
            }
            if (any_piece) out += separator;
            out += word;
            any_piece = piece_open = true;
            piece_width = word_width;
        });
        pos = end + 1;
    }
}

// One option's entry: names and value name, padded to the description column
// (or on a line of their own when too wide), then the re-flowed help text.
// `separator` goes between the pieces of the help text.
void append_option_row(std::string& out, const options::OptionDefinition& option, std::string_view separator) {
    const std::size_t start = out.size();
    out += "    ";
    if (!option.short_name.empty()) {
        out += '-';
        out += option.short_name;
        out += option.long_name.empty() ? " " : ", ";
    } else {
        out += "    ";  // long names line up whether or not a short one precedes them
    }
    if (!option.long_name.empty()) {
        out += "--";
        out += option.long_name;
        out += ' ';
    }
    out += option.value_name;

    const std::size_t row_width = width(std::string_view(out).substr(start));
    if (row_width < description_column) {
        out.append(description_column - row_width, ' ');
    } else {
        out += '\n';
        out.append(description_column, ' ');
    }

    append_reflowed(out, option.help, separator);
}

}  // namespace

std::string help_screen(std::string_view program) {
    std::string screen = "Usage: ";
    screen += program;
    screen += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
    const std::string separator = "\n" + std::string(description_column, ' ');
    bool first = true;
    for (const options::OptionDefinition& option : options::option_table()) {
        if (!option.shown_in_help) continue;
        if (!first) screen += '\n';
        append_option_row(screen, option, separator);
        first = false;
    }
    screen += "\n\n";
    screen += explanation;
    return screen;
}

}  // namespace harness
