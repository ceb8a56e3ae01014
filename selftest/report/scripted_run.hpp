#pragma once
// A fixed run of five cases, one of every outcome that has a report form,
// played into a writer the way the run loop does it.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "harness/internal/outcome.hpp"
#include "harness/internal/report_writer.hpp"
#include "recording_sink.hpp"

namespace report_test {

struct ScriptedCase {
    harness::TestDescriptor desc;
    harness::Outcome outcome;
    std::string captured;
    std::optional<harness::Duration> time;  // used when the run is timed
};

// In arrival order: alpha_passes (ok), zeta_fails (failed, with awkward
// output), delta_message (failed with a message), epsilon_ignored (ignored
// with a message), gamma_slow (time limit exceeded).
const std::vector<ScriptedCase>& scripted_cases();

// What zeta_fails printed: a failure report with "]]>", "<?", a literal
// "<![CDATA[" before a run of line feeds, terminal escapes, an invalid byte,
// a tab, quotes, a backslash and DEL.
extern const std::string zeta_output;
// The same, decoded: the invalid byte read as U+FFFD.
extern const std::string zeta_decoded;

enum class Mode { serial, parallel };

struct ScriptOptions {
    Mode mode = Mode::serial;
    bool timed = false;         // pass each case's time with its result
    bool with_timeout = false;  // gamma_slow outlives its warning deadline (parallel)
};

// Plays the run: run start, the cases, run finish. Outcomes are counted after
// each result, and a message is noted in the failure's output, as the run
// loop does. Returns what run_finish returned.
bool play(harness::ReportWriter& writer, const ScriptOptions& options);

}  // namespace report_test
