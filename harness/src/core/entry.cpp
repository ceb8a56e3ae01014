#include "harness/entry.hpp"

#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "harness/failure.hpp"
#include "harness/parse_options.hpp"
#include "harness/sink.hpp"
#include "listing.hpp"
#include "platform/env.hpp"
#include "platform/thread.hpp"
#include "process_setup.hpp"
#include "run_loop.hpp"

namespace harness {
namespace {

[[noreturn]] void exit_with_error(std::string_view line) {
    FdSink err(2);
    try {
        err.write(std::string("error: ") + std::string(line) + "\n");
    } catch (const OutputError&) {
        // Nowhere left to report it; the status says enough.
    }
    std::exit(101);
}

// Standard output of the JSON and JUnit formats must parse as a whole: there
// the warning would run into the first event or precede the XML declaration,
// so it goes to standard error as a line of its own. The text formats keep it
// on standard output, where their report begins with a line end.
void warn_logfile_deprecated(const Options& options, Sink& out) {
    if (!options.logfile) return;
    constexpr std::string_view warning = "warning: `--logfile` is deprecated";
    if (options.format == Format::json || options.format == Format::junit) {
        FdSink(2).write(std::string(warning) + "\n");
    } else {
        out.write(warning);
    }
}

// Returns whether the program succeeded.
bool dispatch(const std::vector<std::string>& args, TestTable table) {
    ParseResult parsed = parse_options(args, [](std::string_view name) { return platform::env::get_text(name); });
    FdSink out(1);
    if (auto* help = std::get_if<HelpRequested>(&parsed)) {
        try {
            out.write(help_screen(help->program));
        } catch (const OutputError& error) {
            exit_with_error(std::string("io error when writing the help: ") + error.what());
        }
        return true;
    }
    if (auto* usage = std::get_if<UsageError>(&parsed)) exit_with_error(usage->text);
    if (auto* setting = std::get_if<SettingFailure>(&parsed)) fail(setting->message);

    const Options& options = std::get<Options>(parsed);
    if (options.list) {
        try {
            warn_logfile_deprecated(options, out);
            detail::list_cases(options, table, out);
        } catch (const OutputError& error) {
            exit_with_error(std::string("io error when listing tests: ") + error.what());
        }
        return true;
    }
    try {
        warn_logfile_deprecated(options, out);
        return detail::run_cases(options, table, out);
    } catch (const OutputError& error) {
        exit_with_error(std::string("io error when running tests: ") + error.what());
    }
}

}  // namespace

int test_main_static(int argc, char** argv, TestTable table) {
    detail::prepare_process();
    std::vector<std::string> args(argv, argv + argc);
    bool succeeded = false;
    try {
        succeeded = dispatch(args, table);
    } catch (const Failure&) {
        // The report is already on stderr.
    }
    if (!succeeded) std::exit(101);
    return 0;
}

}  // namespace harness
