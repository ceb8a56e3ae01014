#include "primer_run.hpp"

namespace cli_test {

const std::string& primer_path() {
    static const std::string path = PRIMER_FIRST_RUN_PATH;
    return path;
}

std::string describe(const Invocation& run) {
    std::string text;
    for (const auto& change : run.env) text += change.name + "=" + change.value.value_or("(unset)") + " ";
    for (const auto& arg : run.args) text += "'" + arg + "' ";
    return text;
}

selftest::ProgramRun PrimerRun::run(const Invocation& run) {
    std::vector<selftest::EnvChange> env = {
        {"BUILD_EXE_rook", FAKE_ROOK_PATH},
        {"BUILD_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER", std::nullopt},
        {"FAKE_ROOK_MODE", std::nullopt},
        {"FAKE_ROOK_SLEEP_MS", std::nullopt},
        {"TMPDIR", tmpdir_.path().native()},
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
    };
    // Later changes of the same name win.
    env.insert(env.end(), run.env.begin(), run.env.end());
    std::vector<std::string> argv{primer_path()};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    return selftest::run_program(argv, env);
}

void PrimerRun::expect(const Row& row) {
    SCOPED_TRACE(row.label);
    const selftest::ProgramRun got = run(row.run);
    EXPECT_EQ(selftest::with_placeholders(got.out), row.expected.out);
    EXPECT_EQ(selftest::with_placeholders(got.err), row.expected.err);
    EXPECT_EQ(got.exit_code, row.expected.code) << "signal " << got.signal;
    EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path();
}

void PrimerRun::TearDown() { EXPECT_TRUE(tmpdir_.empty()) << "left behind in " << tmpdir_.path(); }

}  // namespace cli_test
