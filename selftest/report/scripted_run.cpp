/*
 * Supplies the fixed cases and replays them into a writer as a sequence of events, so tests of
 * different formats can expect the same run. play() keeps its own RunState, updates it after each
 * result and hands it to run_finish, whose answer it returns.
 */
#include "scripted_run.hpp"

using namespace std::chrono_literals;
using harness::Outcome;
using harness::TestDescriptor;
using harness::TestType;

namespace report_test {
namespace {

TestDescriptor integration(const char* name) {
    TestDescriptor desc;
    desc.name = name;
    desc.source_path = "tests/scripted.cpp";
    desc.test_type = TestType::integration;
    return desc;
}

TestDescriptor ignored_with(const char* name, const char* message) {
    TestDescriptor desc = integration(name);
    desc.ignore = true;
    desc.ignore_message = message;
    return desc;
}

}  // namespace

// A hex escape swallows all hex digits that follow it, so the character after one matters: the
// space after \xff keeps the "e" of "end" out of it.
const std::string zeta_output =
    "\nthread 'zeta_fails' (7) panicked at tests/x.cpp:3:5:\n"
    "boom ]]> <?xml <![CDATA[\n\n\x1b[31mred\x1b[0m \xff end\t\"q\" \\ \x7f\n";

// Differs from zeta_output in the one invalid byte, so the two must be edited together.
const std::string zeta_decoded =
    "\nthread 'zeta_fails' (7) panicked at tests/x.cpp:3:5:\n"
    "boom ]]> <?xml <![CDATA[\n\n\x1b[31mred\x1b[0m \xEF\xBF\xBD end\t\"q\" \\ \x7f\n";

const std::vector<ScriptedCase>& scripted_cases() {
    static const std::vector<ScriptedCase> cases = {
        {integration("alpha_passes"), Outcome::ok(), "hello from alpha\n", 120ms},
        {integration("zeta_fails"), Outcome::failed(), zeta_output, 700ms},
        {integration("delta_message"), Outcome::failed_with("expected \"x\" & <y>\n\tat line 2"), "", 1000ms},
        {ignored_with("epsilon_ignored", "not today"), Outcome::ignored(), "", std::nullopt},
        {integration("gamma_slow"), Outcome::time_failed(), "slow\n", 1250ms},
    };
    return cases;
}

bool play(harness::ReportWriter& writer, const ScriptOptions& options) {
    const auto& cases = scripted_cases();
    harness::RunState state;
    state.total = cases.size();
    state.filtered_out = 2;
    writer.run_start(cases.size(), std::nullopt);
    if (options.mode == Mode::parallel) {
        for (const auto& c : cases) writer.case_started(c.desc);
        // The warning goes to the last case, so gamma_slow has to stay at the end of the list.
        if (options.with_timeout) writer.case_timeout(cases.back().desc);
    }
    for (const auto& c : cases) {
        if (options.mode == Mode::serial) writer.case_started(c.desc);
        // An untimed run withholds every time; epsilon_ignored has none even in a timed one.
        writer.case_result(c.desc, c.outcome, options.timed ? c.time : std::nullopt, c.captured, state);
        state.count(c.desc, c.outcome, c.captured);
    }
    // A set value, not the sum of the case times, so summaries read 1.50s on any machine.
    state.elapsed = 1500ms;
    return writer.run_finish(state);
}

}  // namespace report_test
