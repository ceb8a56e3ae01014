// End-to-end test of `rook hook-check`: the first-run primer and its sentinel.

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "fixtures/case_home.hpp"
#include "fixtures/hook_output.hpp"
#include "fixtures/host_checks.hpp"
#include "fixtures/host_settings.hpp"
#include "fixtures/run_hook_check.hpp"
#include "fixtures/sentinel_file.hpp"
#include "harness/descriptor.hpp"
#include "harness/entry.hpp"
#include "harness/failure.hpp"
#include "platform/fs.hpp"
#include "text/utf8.hpp"

namespace {

using fixtures::OVERRIDE_VERSION;

// Some cases look for this in the extracted context, others in the whole of stdout. The second
// kind works only while the tool prints the angle brackets unescaped, which
// second_invocation_does_not_re_prompt confirms on its first run.
constexpr std::string_view primer_marker = "<mav-primer>";

// A required or forbidden piece of text, and what the failure says before
// quoting the text it searched.
struct Marker {
    // Both members are views that own nothing, so whatever they point to must outlive the marker;
    // here that is string literals and constants. Both have the same type, so swapping them in an
    // initializer still compiles.
    std::string_view text;
    std::string_view failure_prefix;
};

// The default argument is evaluated at the call, so a failure carries the position of the check
// inside the case and not of this helper. The cases dereference an optional right after a failed
// test for it, so they depend on harness::fail never returning.
void require_marker(std::string_view text, Marker marker,
                    std::source_location where = std::source_location::current()) {
    if (text.find(marker.text) == std::string_view::npos)
        harness::fail(std::string(marker.failure_prefix) + std::string(text), where);
}

// An empty text passes, so a run that printed nothing satisfies this check. That is why callers
// first establish that the run succeeded or that a context was extracted.
void forbid_marker(std::string_view text, Marker marker, std::source_location where = std::source_location::current()) {
    if (text.find(marker.text) != std::string_view::npos)
        harness::fail(std::string(marker.failure_prefix) + std::string(text), where);
}

// A reading of the sentinel path as a failure shows it: a text in debug form,
// anything else that is there in words, nothing as None.
std::string debug_entry(const fixtures::SentinelEntry& entry) {
    // Quoting makes stray control characters visible: a sentinel holding 9.9.9 and a line feed
    // shows as Some("9.9.9\n"), which is distinct from one without the line feed.
    if (entry.text) return "Some(" + text::debug_quote(*entry.text) + ")";
    return entry.unreadable.value_or("None");
}

// For a run that must not record a primer: anything left at the sentinel path
// fails, also what cannot be read as text. The message shows a fresh reading.
void forbid_sentinel(const std::string& home, std::string_view failure_prefix,
                     std::source_location where = std::source_location::current()) {
    // The path is read twice, once to decide and once for the message. If the entry vanishes in
    // between, the case still fails, but the message ends in None.
    if (fixtures::inspect_sentinel_file(home).present())
        harness::fail(std::string(failure_prefix) + debug_entry(fixtures::inspect_sentinel_file(home)), where);
}

// Matched as a substring, so the sentinel may hold other text around the version and still pass.
const Marker sentinel_version{OVERRIDE_VERSION, "sentinel must contain override version; got: "};

// The tool's own message dressing, which must never reach the host around the
// primer. Checked in this order; the first hit names the failure.
const Marker messages_wrapper{"<rook_messages>", "primer must NOT be wrapped in <rook_messages>; got: "};
// The missing closing bracket is deliberate to the match: it finds the element with or without
// attributes, but also finds <rook_messages>. The wrapper marker therefore has to be checked
// before this one, or a wrapper would be reported as a single message.
const Marker message_element{"<rook_message", "primer must NOT be wrapped in <rook_message>; got: "};
// The equals sign and opening quote limit this to an attribute; the plain word "priority" in the
// primer's prose does not match.
const Marker priority{"priority=\"", "primer must NOT carry priority classification; got: "};
const Marker system_banner{"[ROOK SYSTEM]", "primer must NOT contain [ROOK SYSTEM] banner; got: "};
// Not covered by the shorter banner: that one has its closing bracket right after SYSTEM, so
// neither text contains the other and both need a check.
const Marker highest_banner{"[ROOK SYSTEM - HIGHEST PRIORITY]",
                            "primer must NOT contain [ROOK SYSTEM - HIGHEST PRIORITY] banner; got: "};

void first_install_emits_primer_and_writes_sentinel(const fixtures::CaseHome& home) {
    // Without this, a sentinel left in the home could satisfy the check after the run even if the
    // tool had written nothing.
    if (fixtures::read_sentinel_file(home.path())) harness::fail("precondition: sentinel must be absent");

    const auto out = fixtures::run_hook_check(home.path(), R"({"session_id":"sess-perchless"})");
    const std::string stdout_text = text::decode_lossy(out.stdout_bytes);
    const std::string stderr_text = fixtures::stderr_text(out);
    if (!out.status.success())
        harness::fail("exit non-zero: " + out.status.render() + " stderr=" + stderr_text + " stdout=" + stdout_text);

    // The marker checks below search only what the envelope carries, so a primer printed to stdout
    // outside of it does not count.
    const auto context = fixtures::extract_additional_context(stdout_text);
    if (!context)
        harness::fail("expected PreToolUse additionalContext envelope; stdout=" + stdout_text +
                      " stderr=" + stderr_text);
    require_marker(*context, {primer_marker, "additionalContext must contain <mav-primer>; got: "});
    forbid_marker(*context, messages_wrapper);
    forbid_marker(*context, system_banner);

    const auto sentinel = fixtures::read_sentinel_file(home.path());
    if (!sentinel) harness::fail("sentinel must be written at emit time (RHW-03 / T-rhw-05)");
    require_marker(*sentinel, sentinel_version);

    // The host checks come after the case's own, so a wrong primer or sentinel is first reported
    // with the more specific messages above.
    fixtures::host_check_stdout(out, fixtures::HostAnswer::primer);
    fixtures::host_check_sentinel(*sentinel);
}

void no_sentinel_first_install_does_not_require_perch(const fixtures::CaseHome& home) {
    // Tested apart from the sentinel, because a missing sentinel does not show that the rookery
    // directory is missing too.
    const auto rookery = platform::fs::join(home.path(), "rookery");
    if (platform::fs::exists(rookery))
        harness::fail("precondition: rookery/ must not exist (true perch-less first-install)");
    if (fixtures::read_sentinel_file(home.path()))
        harness::fail("assertion failed: read_sentinel_file(tmp.path()).is_none()");

    const auto out = fixtures::run_hook_check(home.path(), R"({"session_id":"sess-no-perch"})");
    if (!out.status.success()) harness::fail("exit non-zero: " + out.status.render());
    const std::string stdout_text = text::decode_lossy(out.stdout_bytes);

    const auto context = fixtures::extract_additional_context(stdout_text);
    if (!context) harness::fail("perch-less first install MUST still emit the primer; stdout=" + stdout_text);
    require_marker(*context, {primer_marker, "additionalContext must contain <mav-primer>; got: "});
    // The list order decides which message appears. A context with <rook_messages> matches both of
    // the first two markers, and the loop ends at the wrapper.
    for (const Marker& dressing : {messages_wrapper, message_element, priority, system_banner, highest_banner})
        forbid_marker(*context, dressing);

    const auto sentinel = fixtures::read_sentinel_file(home.path());
    if (!sentinel) harness::fail("sentinel must be written on perch-less first install");
    require_marker(*sentinel, sentinel_version);

    fixtures::host_check_stdout(out, fixtures::HostAnswer::primer);
    fixtures::host_check_sentinel(*sentinel);
}

// Has no sentinel precondition of its own and relies on in_case_home for a fresh home. A sentinel
// already there would suppress the primer and show up here as a missing envelope.
void primer_body_contains_verbatim_blurb(const fixtures::CaseHome& home) {
    const auto out = fixtures::run_hook_check(home.path(), R"({"session_id":"sess-verbatim"})");
    if (!out.status.success()) harness::fail("exit non-zero: " + out.status.render());
    const std::string stdout_text = text::decode_lossy(out.stdout_bytes);

    const auto context = fixtures::extract_additional_context(stdout_text);
    if (!context) harness::fail("expected PreToolUse envelope; stdout=" + stdout_text);

    // These are substring searches in the extracted context, and the first literal that is missing
    // ends the case, so one failure does not mean the later ones are present.
    for (const std::string_view literal : {"/live", "/clear", "/commune", "/list-agents", "/send", "/signoff"}) {
        if (context->find(literal) == std::string::npos)
            harness::fail("additionalContext must contain literal `" + std::string(literal) + "`; got: " + *context);
    }
    // The wording is compared byte for byte, quotation marks around the labels included. The
    // version is a literal of its own, not built from OVERRIDE_VERSION, so changing the version
    // that a run reports means changing it here too.
    const Marker wording[] = {
        {"--- MAV Getting Started ---", "additionalContext must contain the verbatim header; got: "},
        {"The MAV plugin is installed! Do you want a brief primer?",
         "additionalContext must contain exact question wording; got: "},
        {"\"Yes\"", "additionalContext must contain \"Yes\" label; got: "},
        {"\"Skip\"", "additionalContext must contain \"Skip\" label; got: "},
        {"<version>9.9.9</version>", "additionalContext must contain <version>9.9.9</version>; got: "},
    };
    for (const Marker& required : wording) require_marker(*context, required);

    fixtures::host_check_stdout(out, fixtures::HostAnswer::primer);
}

void rook_echo_commune_guard_skips_emission(const fixtures::CaseHome& home) {
    if (fixtures::read_sentinel_file(home.path()))
        harness::fail("assertion failed: read_sentinel_file(tmp.path()).is_none()");

    // The payload is an ordinary one without agent_id, so the extra environment variable is what
    // sets this run apart from those that must emit the primer.
    const auto out =
        fixtures::run_hook_check(home.path(), R"({"session_id":"sess-echo"})", {{"ROOK_ECHO_COMMUNE", "1"}});
    if (!out.status.success()) harness::fail("exit non-zero: " + out.status.render());
    const std::string stdout_text = text::decode_lossy(out.stdout_bytes);

    forbid_marker(stdout_text, {primer_marker, "ROOK_ECHO_COMMUNE subprocess must NOT see primer; got: "});
    // Silence on stdout is not enough: a sentinel written by a guarded run would suppress the
    // primer in the next ordinary run, and the user would never see it.
    forbid_sentinel(home.path(), "guard must skip sentinel write (RHW-05); sentinel: ");

    fixtures::host_check_stdout(out, fixtures::HostAnswer::nothing);
}

// Both runs share one home and one payload, so the second meets exactly the state that the first
// left behind. The sentinel's effect without an earlier run is covered by
// sentinel_present_no_emit.
void second_invocation_does_not_re_prompt(const fixtures::CaseHome& home) {
    constexpr std::string_view payload = R"({"session_id":"sess-twice"})";

    const auto out1 = fixtures::run_hook_check(home.path(), payload);
    if (!out1.status.success()) harness::fail("assertion failed: out1.status.success()");
    const std::string stdout1 = text::decode_lossy(out1.stdout_bytes);
    // Gives the later forbid_marker its meaning: it proves that the marker can be found in
    // undecoded stdout when the primer is there.
    require_marker(stdout1, {primer_marker, "first invocation must emit primer; got: "});

    const auto out2 = fixtures::run_hook_check(home.path(), payload);
    if (!out2.status.success()) harness::fail("assertion failed: out2.status.success()");
    const std::string stdout2 = text::decode_lossy(out2.stdout_bytes);
    forbid_marker(stdout2, {primer_marker, "second invocation must NOT re-prompt; got: "});

    // Read after both runs, so a second run that removed the sentinel or replaced its version
    // fails here as well.
    const auto sentinel = fixtures::read_sentinel_file(home.path());
    if (!sentinel) harness::fail("sentinel must exist after first emit");
    require_marker(*sentinel, sentinel_version);

    fixtures::host_check_stdout(out1, fixtures::HostAnswer::primer);
    fixtures::host_check_stdout(out2, fixtures::HostAnswer::nothing);
    fixtures::host_check_sentinel(*sentinel);
}

void sentinel_present_no_emit(const fixtures::CaseHome& home) {
    // Seeding the file takes the place of an earlier run, so this case does not depend on the
    // tool's own writing of the sentinel.
    fixtures::write_sentinel_file(home.path(), OVERRIDE_VERSION);
    // Kept from before the run, so the comparison does not trust a re-creation
    // of the seeded form.
    const std::string before = harness::expect_value(fixtures::read_sentinel_file(home.path()));

    const auto out = fixtures::run_hook_check(home.path(), R"({"session_id":"sess-already-primed"})");
    if (!out.status.success()) harness::fail("exit non-zero: " + out.status.render());
    const std::string stdout_text = text::decode_lossy(out.stdout_bytes);
    forbid_marker(stdout_text, {primer_marker, "already-primed run must NOT emit primer; got: "});

    const std::string after = harness::expect_value(fixtures::read_sentinel_file(home.path()));
    // Compares the whole text, unlike the substring match of sentinel_version: a run that kept the
    // version but altered anything around it fails. Rewriting identical text goes unnoticed.
    if (before != after)
        harness::fail("assertion `left == right` failed: sentinel must be unchanged\n  left: " +
                      text::debug_quote(before) + "\n right: " + text::debug_quote(after));

    fixtures::host_check_stdout(out, fixtures::HostAnswer::nothing);
    fixtures::host_check_sentinel(after);
}

void subagent_invocation_skips_primer(const fixtures::CaseHome& home) {
    if (fixtures::read_sentinel_file(home.path()))
        harness::fail("assertion failed: read_sentinel_file(tmp.path()).is_none()");

    // The agent_id field is what marks this payload as a subagent's; with session_id alone the
    // same fresh home would get the primer.
    const auto out = fixtures::run_hook_check(home.path(), R"({"session_id":"sess-parent","agent_id":"sub-1"})");
    if (!out.status.success()) harness::fail("exit non-zero: " + out.status.render());
    const std::string stdout_text = text::decode_lossy(out.stdout_bytes);

    forbid_marker(stdout_text, {primer_marker, "subagent must NOT see primer (RHW-06); got: "});
    forbid_sentinel(home.path(), "subagent path must skip sentinel write; sentinel: ");

    fixtures::host_check_stdout(out, fixtures::HostAnswer::nothing);
}

// Every case runs in a home of its own: this is the one line that makes them,
// and so the line a home that cannot be made, or that stays, is reported at.
template <void (*Body)(const fixtures::CaseHome&)>
void in_case_home() {
    const fixtures::CaseHome home;
    // Body is a template argument, so each case becomes a plain function without parameters, whose
    // address can stand in the constexpr table.
    Body(home);
}

// `line` and column 4 are the positions the reports and the listing give for
// each case. They are fixed values the output must show, not where the cases
// stand in this file: moving code here must not change them.
constexpr harness::TestDescriptor integration_case(std::string_view name, unsigned line, void (*body)()) {
    return harness::TestDescriptor{
        .name = name,
        .source_path = "tests/primer_first_run",
        .start_line = line,
        .start_col = 4,
        .end_line = line,
        .end_col = 4 + static_cast<unsigned>(name.size()),
        .test_type = harness::TestType::integration,
        .body = body,
    };
}

// In ascending byte order of name: that is the order of a default run.
constexpr std::array tests{
    integration_case("first_install_emits_primer_and_writes_sentinel", 156,
                     in_case_home<first_install_emits_primer_and_writes_sentinel>),
    integration_case("no_sentinel_first_install_does_not_require_perch", 450,
                     in_case_home<no_sentinel_first_install_does_not_require_perch>),
    integration_case("primer_body_contains_verbatim_blurb", 376, in_case_home<primer_body_contains_verbatim_blurb>),
    integration_case("rook_echo_commune_guard_skips_emission", 304,
                     in_case_home<rook_echo_commune_guard_skips_emission>),
    integration_case("second_invocation_does_not_re_prompt", 258, in_case_home<second_invocation_does_not_re_prompt>),
    integration_case("sentinel_present_no_emit", 221, in_case_home<sentinel_present_no_emit>),
    integration_case("subagent_invocation_skips_primer", 341, in_case_home<subagent_invocation_skips_primer>),
};
// string_view compares its bytes as unsigned char: this is byte order.
static_assert(std::ranges::adjacent_find(tests, std::ranges::greater_equal{}, &harness::TestDescriptor::name) ==
                  tests.end(),
              "the cases must stand in strictly ascending byte order of name");

}  // namespace

// Only cases listed in the table are handed to the harness, so a new body needs an entry there, at
// its sorted place.
int main(int argc, char** argv) { return harness::test_main_static(argc, argv, tests, fixtures::host_settings); }
