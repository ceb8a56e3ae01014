// The command-line parser over arbitrary argument lists: the input split at
// NUL bytes, the first piece being the program path. The settings are fixed
// so that every result depends on the arguments alone; the unstable switch is
// on, so that -Z and everything behind it can be reached.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_failure.hpp"
#include "harness/internal/parse_options.hpp"

namespace {

std::vector<std::string> split_at_nul(std::string_view input) {
    std::vector<std::string> args;
    if (input.empty()) return args;
    while (true) {
        const std::size_t end = input.find('\0');
        args.emplace_back(input.substr(0, end));
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    return args;
}

const std::map<std::string, std::string, std::less<>>& settings_table() {
    static const std::map<std::string, std::string, std::less<>> table{
        {"HARNESS_UNSTABLE", "1"},
        {"HARNESS_NOCAPTURE", "0"},
        {"HARNESS_TEST_TIME_UNIT", "50,100"},
        {"HARNESS_TEST_TIME_INTEGRATION", "500,1000"},
        {"HARNESS_TEST_TIME_DOCTEST", "7,7"},
    };
    return table;
}

std::optional<std::string> fixed_setting(std::string_view name) {
    const auto& table = settings_table();
    const auto found = table.find(name);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

std::string summary(const harness::ParseResult& result) {
    if (const auto* error = std::get_if<harness::UsageError>(&result)) return "error: " + error->text;
    if (const auto* failure = std::get_if<harness::SettingFailure>(&result)) return "failure: " + failure->message;
    if (const auto* help = std::get_if<harness::HelpRequested>(&result)) return "help: " + help->program;
    return "options";
}

// Whether some argument could ask for help: "--help", or a group of short
// flags that holds an h. A "--" ahead of it does not rule it out: it may be
// the value of the option before it.
bool could_ask_for_help(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help") return true;
        if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && arg.find('h') != std::string::npos) return true;
    }
    return false;
}

void check_options(const std::vector<std::string>& args, const harness::Options& options) {
    if (args.size() < 2) return;  // only the defaults can come of no arguments
    const auto is_argument = [&](const std::string& text) {
        return std::find(args.begin() + 1, args.end(), text) != args.end();
    };
    for (const auto& filter : options.filters) {
        if (!is_argument(filter)) fuzz::fail("a filter that is no argument", {{"filter", fuzz::shown(filter)}});
    }
    if (options.test_threads && *options.test_threads == 0) fuzz::fail("zero test threads accepted", {});
    if (options.shuffle_seed && !options.shuffle) fuzz::fail("a shuffle seed without shuffling", {});
    const bool unstable_format = options.format == harness::Format::json || options.format == harness::Format::junit;
    const bool unstable_granted = std::any_of(args.begin() + 1, args.end(), [](const std::string& arg) {
        return arg.find("unstable-options") != std::string::npos;
    });
    if ((unstable_format || options.shuffle || options.fail_fast || options.time_options) && !unstable_granted) {
        fuzz::fail("an unstable choice without -Z unstable-options", {});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = split_at_nul({reinterpret_cast<const char*>(data), size});
    const harness::SettingReader settings = fixed_setting;

    const harness::ParseResult result = harness::parse_options(args, settings);
    // Nothing but the arguments and the fixed settings may decide the outcome.
    if (const auto again = summary(harness::parse_options(args, settings)); again != summary(result)) {
        fuzz::fail("two parses of one command line differ", {{"first", summary(result)}, {"second", again}});
    }

    if (const auto* help = std::get_if<harness::HelpRequested>(&result)) {
        if (args.empty() || help->program != args.front() || !could_ask_for_help(args)) {
            fuzz::fail("help without asking for it", {{"program", fuzz::shown(help->program)}});
        }
        const std::string screen = harness::help_screen(help->program);
        if (!screen.starts_with("Usage: " + help->program + " [OPTIONS] [FILTERS...]\n") || !screen.ends_with('\n')) {
            fuzz::fail("help screen without its usage line", {{"screen", fuzz::shown(screen)}});
        }
    } else if (const auto* error = std::get_if<harness::UsageError>(&result)) {
        if (error->text.empty()) fuzz::fail("an empty usage error", {});
    } else if (const auto* options = std::get_if<harness::Options>(&result)) {
        check_options(args, *options);
    }
    return 0;
}
