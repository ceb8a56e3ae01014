// The version comes from the environment and may hold any text: it must
// survive the round trip through the record, or every run would re-prompt.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "hook_run.hpp"
#include "scratch_dir.hpp"

using selftest::ScratchDir;

namespace rook_test {
namespace {

struct VersionCase {
    const char* name;
    std::optional<std::string> env_value;  // absent: variable removed
    std::optional<std::string> recorded;   // absent: the built-in version, whatever it is
    std::string in_primer;                 // the version as the primer shows it; empty: don't care
};

void PrintTo(const VersionCase& version, std::ostream* out) { *out << version.name; }

class OverrideVersion : public testing::TestWithParam<VersionCase> {
protected:
    ScratchDir home;
};

TEST_P(OverrideVersion, IsRecordedExactlyAndRecognisedOnTheNextRun) {
    const EnvChanges version{{"MAV_OVERRIDE_PKG_VERSION", GetParam().env_value}};
    const auto first = run_rook_hook_check(home.path(), session_payload, version);
    ASSERT_EQ(first.status.exit_code(), 0) << first.err;
    const auto context = primer_context(first.out);
    ASSERT_TRUE(context) << first.out;

    // The final false turns parse exceptions off: a missing or malformed record becomes a
    // discarded value, which the is_object check then reports.
    const auto record = nlohmann::json::parse(read_file(home.path() / sentinel_name).value_or(""), nullptr, false);
    // The order matters: record is const, and indexing a const object by an absent key is
    // undefined, so contains has to come first.
    ASSERT_TRUE(record.is_object() && record.contains("version") && record["version"].is_string()) << record;
    const std::string recorded = record["version"];
    // The two built-in cases have no fixed text to compare with, so any non-empty version passes
    // and a new built-in version needs no change here.
    if (GetParam().recorded) EXPECT_EQ(recorded, *GetParam().recorded);
    else EXPECT_FALSE(recorded.empty());
    // With an empty in_primer the primer must show the recorded text unchanged: control_character
    // expects 1.0, a tab and 2 between the version tags.
    const std::string shown = GetParam().in_primer.empty() ? recorded : GetParam().in_primer;
    EXPECT_NE(context->find("<version>" + shown + "</version>"), std::string::npos) << *context;

    // Same home and same version as the first run, so the sentinel file is already there; silence
    // is the sign that it was recognised.
    const auto second = run_rook_hook_check(home.path(), session_payload, version);
    EXPECT_EQ(second.status.exit_code(), 0) << second.err;
    EXPECT_EQ(second.out, "") << "the record of the first run must be recognised";
}

// In json_and_markup_characters the record must parse back to the raw text, while the primer shows
// the angle brackets and the ampersand as entities and leaves the quote and backslash alone.
INSTANTIATE_TEST_SUITE_P(Cases, OverrideVersion,
                         testing::Values(VersionCase{"prerelease", "1.2.3-beta.1", "1.2.3-beta.1", ""},
                                         VersionCase{"json_and_markup_characters", "2.0\"rc\\1<b>&", "2.0\"rc\\1<b>&",
                                                     "2.0\"rc\\1&lt;b&gt;&amp;"},
                                         VersionCase{"control_character", "1.0\t2", "1.0\t2", ""},
                                         VersionCase{"non_ascii", "1.0-\xC3\xA9t\xC3\xA9", "1.0-\xC3\xA9t\xC3\xA9", ""},
                                         VersionCase{"unset_uses_builtin", std::nullopt, std::nullopt, ""},
                                         VersionCase{"empty_uses_builtin", "", std::nullopt, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rook_test
