#pragma once
// Runs the built test program against the stand-in tool with every setting
// that could change its report pinned, and compares what it said.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "report_placeholders.hpp"
#include "run_program.hpp"
#include "scratch_dir.hpp"

namespace cli_test {

// The program's path, as it names itself in the help screen.
const std::string& primer_path();

// One run of the program: arguments after the program path, and changes on
// top of the pinned environment.
struct Invocation {
    std::vector<std::string> args;
    std::vector<selftest::EnvChange> env;
};

// The arguments and environment changes, for naming a row.
std::string describe(const Invocation& run);

// What a run must produce, after `selftest::with_placeholders`.
struct Expected {
    std::string out;
    std::string err;
    int code = 0;
};

struct Row {
    std::string label;
    Invocation run;
    Expected expected;
};

// Every test gets its own temporary directory as the program's TMPDIR; the
// program must leave it as empty as it found it.
class PrimerRun : public ::testing::Test {
protected:
    // Runs with one case thread, the correct tool, no unstable switch and no
    // capture, shuffle, backtrace, stack, time or host-check settings, unless
    // `run.env` says otherwise.
    platform::process::ChildOutput run(const Invocation& run);

    // The same run with a terminal as the program's standard output (and
    // standard error, so both streams end up in `out`), through the system's
    // `script` command; the terminal's "\r\n" line ends read back as "\n".
    platform::process::ChildOutput run_on_terminal(const Invocation& run);

    // Runs and compares the whole output; `label` names the row on failure.
    void expect(const Row& row);

    void TearDown() override;

    selftest::ScratchDir tmpdir_;
};

}  // namespace cli_test
