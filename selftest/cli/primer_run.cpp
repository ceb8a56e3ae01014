/*
 * Starts the test program as a child process with a pinned set of environment variables and checks
 * both output streams, the exit code and the temporary folder. An invocation becomes an argument
 * vector and a list of environment changes; the plain and the terminal run build these through the
 * same two helpers, so they differ only in how the program is started and what its output is
 * connected to. Row checks compare text after placeholders have replaced what varies.
 */
#include "primer_run.hpp"

namespace cli_test {

const std::string& primer_path() {
    static const std::string path = PRIMER_FIRST_RUN_PATH;
    return path;
}

// Each item ends with a space, the last one too: `A=1` with `--list` gives "A=1 '--list' ". Quotes
// inside an argument are not escaped, so the text is for reading, not for a shell.
std::string describe(const Invocation& run) {
    std::string text;
    for (const auto& change : run.env) text += change.name + "=" + change.value.value_or("(unset)") + " ";
    for (const auto& arg : run.args) text += "'" + arg + "' ";
    return text;
}

namespace {

std::vector<selftest::EnvChange> pinned_env(const Invocation& run, const std::filesystem::path& tmpdir) {
    // An entry without a value stands for an unset variable, so that a setting in the caller's own
    // shell cannot change the report.
    std::vector<selftest::EnvChange> env = {
        {"BUILD_EXE_rook", FAKE_ROOK_PATH},
        {"BUILD_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER", std::nullopt},
        {"FAKE_ROOK_MODE", std::nullopt},
        {"FAKE_ROOK_SLEEP_MS", std::nullopt},
        {"FAKE_ROOK_CALL_LOG", std::nullopt},
        {"FAKE_ROOK_SENTINEL", std::nullopt},
        {"FAKE_ROOK_GROUPS", std::nullopt},
        // The program's temporary folder: TMPDIR on POSIX systems, TMP on Windows.
        {"TMPDIR", tmpdir.string()},
        {"TMP", tmpdir.string()},
        {"HARNESS_TEST_THREADS", "1"},
        {"HARNESS_UNSTABLE", std::nullopt},
        {"HARNESS_NOCAPTURE", std::nullopt},
        {"HARNESS_BACKTRACE", std::nullopt},
        {"HARNESS_MIN_STACK", std::nullopt},
        {"HARNESS_TEST_SHUFFLE", std::nullopt},
        {"HARNESS_TEST_SHUFFLE_SEED", std::nullopt},
        {"HARNESS_TEST_TIME_UNIT", std::nullopt},
        {"HARNESS_TEST_TIME_INTEGRATION", std::nullopt},
        {"HARNESS_TEST_TIME_DOCTEST", std::nullopt},
        {"PRIMER_HOST_CHECKS", std::nullopt},
        {"PRIMER_HOST_TIMEOUT", std::nullopt},
    };
    // Later changes of the same name win.
    env.insert(env.end(), run.env.begin(), run.env.end());
    return env;
}

std::vector<std::string> command_line(const Invocation& run) {
    std::vector<std::string> argv{primer_path()};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    return argv;
}

// One word for `sh -c`, whatever it holds.
std::string shell_quoted(const std::string& word) {
    // Nothing can be escaped inside single quotes, so a quote in the word closes them, adds an
    // escaped quote and opens them again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

platform::process::ChildOutput PrimerRun::run(const Invocation& run) {
    return selftest::run_program(command_line(run), pinned_env(run, tmpdir_.path()));
}

platform::process::ChildOutput PrimerRun::run_on_terminal(const Invocation& run) {
    // With `exec` the program replaces the shell, so the status that `script` passes on is the
    // program's own.
    std::string command = "exec";
    for (const auto& word : command_line(run)) command += " " + shell_quoted(word);
    // --return: the program's exit status becomes script's; the typescript
    // that script also keeps goes nowhere.
    platform::process::ChildOutput got =
        selftest::run_program({"script", "--quiet", "--return", "--command", command, "/dev/null"},
                              pinned_env(run, tmpdir_.path()));
    std::string out;
    // Only a "\r" directly before "\n" is dropped: "a\r\nb\rc" becomes "a\nb\rc", and a "\r" at
    // the very end stays.
    for (std::size_t i = 0; i < got.out.size(); ++i)
        if (!(got.out[i] == '\r' && i + 1 < got.out.size() && got.out[i + 1] == '\n')) out += got.out[i];
    got.out = std::move(out);
    return got;
}

// These checks do not stop at the first mismatch, so one run shows every difference.
void PrimerRun::expect(const Row& row) {
    SCOPED_TRACE(row.label);
    const platform::process::ChildOutput got = run(row.run);
    EXPECT_EQ(selftest::with_placeholders(got.out), row.expected.out);
    EXPECT_EQ(selftest::with_placeholders(got.err), row.expected.err);
    EXPECT_EQ(got.status.exit_code(), row.expected.code) << got.status.render();
    EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path();
}

// Covers tests that call the run methods directly; the folder still exists here, as members are
// destroyed after this.
void PrimerRun::TearDown() { EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path(); }

}  // namespace cli_test
