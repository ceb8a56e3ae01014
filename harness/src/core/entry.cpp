#include "harness/entry.hpp"

#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/banners.hpp"
#include "core/failure_report.hpp"
#include "core/listing.hpp"
#include "core/process_setup.hpp"
#include "core/run_loop.hpp"
#include "core/thread_context.hpp"
#include "harness/failure.hpp"
#include "harness/internal/parse_options.hpp"
#include "harness/internal/report_formats.hpp"
#include "harness/internal/sink.hpp"
#include "harness/program_setting.hpp"
#include "platform/env.hpp"
#include "platform/inherited_children.hpp"
#include "platform/stdio_route.hpp"

namespace harness {
namespace {

// printf, puts, std::cout, std::cerr and std::clog all write through the C
// streams, so routing those catches them all. It has to happen before the
// first static initialiser that builds the C++ streams, hence the priority,
// and so before main: a program's own static initialisers that print then
// reach the console unbuffered and in order, as they would without capture.
// It lives here because a static library's member is linked only into a
// program that uses it: a program that never calls the entry, such as a
// GoogleTest program linking the harness, keeps its streams untouched. The
// harness itself never references the C++ streams, so a program that does
// not use them does not carry them. Should routing fail, output is simply
// not captured.
#ifdef _WIN32
// Windows routes the C++ streams, which route_stdio builds itself, so any
// static initialiser is early enough.
const bool standard_streams_routed = [] {
    (void)platform::route_stdio(core::route_output);
    return true;
}();
#else
// glibc hands a constructor the program's arguments and environment, which
// the start apart from the children the process came with needs; it comes
// first, while nothing of ours is open or has printed.
[[gnu::constructor(101)]] void route_standard_streams(int, char** argv, char** envp) {
    platform::inherited_children::keep_apart(argv, envp);
    (void)platform::route_stdio(core::route_output);
}
#endif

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
// and a listing is read line by line (CTest discovery reads the terse one),
// where it would run into the first name. There it goes to standard error as
// a line of its own. A run's text report keeps it on standard output, where
// the report begins with a line end.
void warn_logfile_deprecated(const Options& options, Sink& out) {
    if (!options.logfile) return;
    constexpr std::string_view line = "warning: `--logfile` is deprecated\n";
    if (options.list || report_format(options.format).parseable_stdout) {
        FdSink(2).write(line);
    } else {
        out.write(line.substr(0, line.size() - 1));
    }
}

// Returns whether the program succeeded.
bool dispatch(const std::vector<std::string>& args, TestTable table, ProgramSettings program_settings) {
    const SettingReader read_setting = [](std::string_view name) { return platform::env::get_text(name); };
    ParseResult parsed = parse_options(args, read_setting);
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
    if (auto* setting = std::get_if<SettingFailure>(&parsed)) {
        core::set_backtrace(setting->backtrace);
        fail(setting->message);
    }

    const Options& options = std::get<Options>(parsed);
    core::set_backtrace(options.backtrace);
    if (options.list) {
        try {
            warn_logfile_deprecated(options, out);
            core::list_cases(options, table, out);
        } catch (const OutputError& error) {
            exit_with_error(std::string("io error when listing tests: ") + error.what());
        }
        return true;
    }
    // Only a run depends on them: a bad value refuses it, not a listing.
    auto checked = check_program_settings(program_settings, read_setting);
    if (auto* bad = std::get_if<UsageError>(&checked)) exit_with_error(bad->text);
    try {
        warn_logfile_deprecated(options, out);
        core::write_banners(options, std::get<std::vector<std::string>>(checked), out);
        return core::run_cases(options, table, out);
    } catch (const OutputError& error) {
        exit_with_error(std::string("io error when running tests: ") + error.what());
    }
}

}  // namespace

int test_main_static(int argc, char** argv, TestTable table, ProgramSettings program_settings) {
    core::prepare_process();
    std::vector<std::string> args(argv, argv + argc);
    bool succeeded = false;
    try {
        succeeded = dispatch(args, table, program_settings);
    } catch (const Failure&) {
        // The report is already on stderr.
    }
    if (!succeeded) std::exit(101);
    return 0;
}

}  // namespace harness
