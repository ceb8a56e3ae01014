/*
 * Turns the argument list and the settings into finished options, a help request or an error. The
 * arguments are first scanned against the option table; a builder then takes the scan result
 * through a fixed sequence of steps that fill one shared options object, and the first failing
 * step ends the parse. Whether unstable features are granted is settled first, because several
 * later steps depend on it. Where shuffling, its seed, capture or the thread count can come from
 * both sides, the command line wins over the setting.
 */
#include "harness/internal/parse_options.hpp"

#include <cstddef>
#include <limits>

#include "harness/internal/report_formats.hpp"
#include "harness/internal/setting_names.hpp"
#include "options/argument_scan.hpp"
#include "options/number.hpp"
#include "options/option_table.hpp"
#include "options/time_thresholds.hpp"

namespace harness {

namespace {

// The casts of thread counts to size_t rely on this. With a 32-bit size_t, 4294967296 would be cut
// down to 0 after the zero check had already passed.
static_assert(std::numeric_limits<std::size_t>::digits == 64, "thread counts are parsed as 64-bit numbers");

// Wording for flags only; the seed and format steps build their own text because they speak of an
// "option" and a "format".
std::string unstable_flag_error(std::string_view flag) {
    return "The \"" + std::string(flag) + "\" flag is only accepted on the nightly compiler with -Z unstable-options";
}

// The steps after the scan, each of which may end parsing. Settings are read
// only at the step that needs them, so a setting that does not matter for this
// command line can never make it fail.
class OptionBuilder {
public:
    // Keeps references only, so the scan result and the reader must outlive the builder.
    OptionBuilder(const options::ScannedArguments& scanned, const SettingReader& settings)
        : scanned_(scanned), settings_(settings) {}

    // The order decides which error is reported when a command line has several mistakes. Usage
    // errors are returned as they are, while setting failures pass through failed() to pick up the
    // backtrace mode.
    ParseResult build() {
        if (auto error = grant_unstable()) return *error;
        if (auto error = check_unstable_flags()) return *error;
        if (auto failure = read_time_options()) return failed(std::move(*failure));
        if (auto error = choose_shuffle()) return *error;
        // This step can fail in two ways, a bad option or a bad setting, and only the setting
        // failure needs the backtrace mode added.
        if (auto error = choose_shuffle_seed()) {
            if (auto* failure = std::get_if<SettingFailure>(&*error)) return failed(std::move(*failure));
            return std::move(*error);
        }
        take_plain_flags();
        // take_plain_flags() has by now stored RunIgnored::only for this pair, but options_ is
        // dropped with the error.
        if (scanned_.given("include-ignored") && scanned_.given("ignored")) {
            return UsageError{"the options --include-ignored and --ignored are mutually exclusive"};
        }
        choose_capture();
        if (auto error = choose_thread_count()) return *error;
        choose_stack_size();
        if (auto error = choose_color()) return *error;
        if (auto error = choose_format()) return *error;
        options_.show_output = scanned_.given("show-output");
        options_.backtrace = read_backtrace();
        return options_;
    }

private:
    // Read only on the way out, since only a failure report or a run needs it.
    Backtrace read_backtrace() const {
        const auto setting = settings_(setting_names::backtrace);
        // Unset and "0" both mean off. Apart from "full", any other text, even an empty one,
        // selects the short form.
        if (!setting || *setting == "0") return Backtrace::off;
        return *setting == "full" ? Backtrace::full : Backtrace::short_form;
    }

    SettingFailure failed(SettingFailure failure) const {
        failure.backtrace = read_backtrace();
        return failure;
    }

    // Null when the scan holds no value for the option. Only the first value is looked at, so the
    // repeatable "skip" is read through values() instead.
    const std::string* value_of(std::string_view option) const {
        const auto& values = scanned_.values(option);
        return values.empty() ? nullptr : &values.front();
    }

    std::optional<UsageError> grant_unstable() {
        const std::string* value = value_of("Z");
        if (!value) return std::nullopt;
        // Presence alone counts, so a setting of "0" grants too. It is tested before the value, so
        // without the setting a misspelt -Z value gets the nightly error rather than the
        // unrecognized one.
        if (!settings_(setting_names::unstable)) {
            return UsageError{"the option `Z` is only accepted on the nightly compiler"};
        }
        if (*value != "unstable-options") return UsageError{"Unrecognized option to `Z`"};
        unstable_ = true;
        return std::nullopt;
    }

    std::optional<UsageError> check_unstable_flags() const {
        if (unstable_) return std::nullopt;
        // The order of this list picks the flag named in the error: --fail-fast with --report-time
        // complains about fail-fast. Shuffling, its seed and unstable formats are checked in their
        // own steps.
        for (std::string_view flag :
             {"force-run-in-process", "exclude-should-panic", "fail-fast", "report-time", "ensure-time"}) {
            if (scanned_.given(flag)) return UsageError{unstable_flag_error(flag)};
        }
        return std::nullopt;
    }

    std::optional<SettingFailure> read_time_options() {
        const bool enforce = scanned_.given("ensure-time");
        // Either flag turns time options on, and --ensure-time works without --report-time. With
        // neither, the thresholds are not read and time_options is left untouched.
        if (!enforce && !scanned_.given("report-time")) return std::nullopt;
        auto times = options::read_time_options(settings_, enforce);
        if (auto* failure = std::get_if<std::string>(&times)) return SettingFailure{std::move(*failure)};
        options_.time_options = std::get<TimeOptions>(times);
        return std::nullopt;
    }

    std::optional<UsageError> choose_shuffle() {
        if (scanned_.given("shuffle")) {
            if (!unstable_) return UsageError{unstable_flag_error("shuffle")};
            options_.shuffle = true;
        } else if (unstable_) {
            // Without the unstable grant the setting is ignored rather than refused, unlike the
            // flag. Any value but "0" switches shuffling on.
            const auto setting = settings_(setting_names::shuffle);
            options_.shuffle = setting && *setting != "0";
        }
        return std::nullopt;
    }

    // A bad option value is a usage error that includes the parse reason; a bad setting is a
    // setting failure that quotes the value instead. The setting is consulted only when the option
    // is absent and unstable features are granted.
    std::optional<ParseResult> choose_shuffle_seed() {
        if (const std::string* value = value_of("shuffle-seed")) {
            if (!unstable_) {
                return UsageError{
                    "The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z unstable-options"};
            }
            const auto seed = options::parse_unsigned(*value);
            if (const auto* error = std::get_if<options::NumberError>(&seed)) {
                return UsageError{"argument for --shuffle-seed must be a number (error: " +
                                  std::string(options::reason_text(*error)) + ")"};
            }
            set_seed(std::get<std::uint64_t>(seed));
        } else if (unstable_) {
            const auto setting = settings_(setting_names::shuffle_seed);
            if (!setting) return std::nullopt;
            const auto seed = options::parse_unsigned(*setting);
            if (!std::holds_alternative<std::uint64_t>(seed)) {
                return SettingFailure{std::string(setting_names::shuffle_seed) + " is `" + *setting +
                                      "`, should be a number."};
            }
            set_seed(std::get<std::uint64_t>(seed));
        }
        return std::nullopt;
    }

    // A seed implies shuffling. This has to come after choose_shuffle(), which would otherwise
    // overwrite the flag: with the shuffle setting at "0" and a seed of 7, the cases are still
    // shuffled.
    void set_seed(std::uint64_t seed) {
        options_.shuffle = true;
        options_.shuffle_seed = seed;
    }

    void take_plain_flags() {
        if (scanned_.given("include-ignored")) options_.run_ignored = RunIgnored::yes;
        if (scanned_.given("ignored")) options_.run_ignored = RunIgnored::only;
        options_.force_run_in_process = scanned_.given("force-run-in-process");
        options_.exclude_should_panic = scanned_.given("exclude-should-panic");
        options_.fail_fast = scanned_.given("fail-fast");
        options_.exact = scanned_.given("exact");
        options_.list = scanned_.given("list");
        options_.skip = scanned_.values("skip");
        options_.bench = scanned_.given("bench");
        // Tests are on unless --bench stands alone: neither flag gives tests, --bench gives
        // benchmarks only, and --bench with --test gives both.
        options_.run_tests = !options_.bench || scanned_.given("test");
        if (const std::string* path = value_of("logfile")) options_.logfile = *path;
        options_.filters = scanned_.filters();
    }

    void choose_capture() {
        if (scanned_.given("nocapture") || scanned_.given("no-capture")) {
            options_.nocapture = true;
            return;
        }
        // Read only when neither spelling of the flag is given. Unset or "0" keeps capturing on.
        const auto setting = settings_(setting_names::nocapture);
        options_.nocapture = setting && *setting != "0";
    }

    std::optional<UsageError> choose_thread_count() {
        const std::string* value = value_of("test-threads");
        if (!value) {
            take_thread_count_setting();
            return std::nullopt;
        }
        const auto count = options::parse_unsigned(*value);
        if (const auto* error = std::get_if<options::NumberError>(&count)) {
            return UsageError{"argument for --test-threads must be a number > 0 (error: " +
                              std::string(options::reason_text(*error)) + ")"};
        }
        // "00" and "+0" mean zero threads just as much as "0" does; none of
        // them could ever run a case.
        if (std::get<std::uint64_t>(count) == 0) return UsageError{"argument for --test-threads must not be 0"};
        options_.test_threads = static_cast<std::size_t>(std::get<std::uint64_t>(count));
        return std::nullopt;
    }

    // Judged only when a run starts: a listing never fails on it, and a run
    // fails on it after what it does before choosing its threads.
    void take_thread_count_setting() {
        const auto setting = settings_(setting_names::test_threads);
        if (!setting) return;
        const auto count = options::parse_unsigned(*setting);
        // Zero is treated like unreadable text: "0" and "four" both end up in
        // test_threads_failure, and test_threads is left as it was.
        if (const auto* value = std::get_if<std::uint64_t>(&count); value && *value != 0) {
            options_.test_threads = static_cast<std::size_t>(*value);
            return;
        }
        options_.test_threads_failure =
            std::string(setting_names::test_threads) + " is `" + *setting + "`, should be a positive integer.";
    }

    // An unusable value leaves the default.
    void choose_stack_size() {
        const auto setting = settings_(setting_names::min_stack);
        if (!setting) return;
        const auto size = options::parse_unsigned(*setting);
        // Zero is accepted here and stored as given, unlike for the thread count.
        if (const auto* value = std::get_if<std::uint64_t>(&size)) options_.case_stack_size = *value;
    }

    std::optional<UsageError> choose_color() {
        const std::string* value = value_of("color");
        // The color mode set by default in Options stays in place.
        if (!value) return std::nullopt;
        if (*value == "auto") options_.color = ColorMode::automatic;
        else if (*value == "always") options_.color = ColorMode::always;
        else if (*value == "never") options_.color = ColorMode::never;
        else return UsageError{"argument for --color must be auto, always, or never (was " + *value + ")"};
        return std::nullopt;
    }

    std::optional<UsageError> choose_format() {
        const std::string* value = value_of("format");
        if (!value) {
            // --quiet matters only without --format; an explicit format wins over it and no
            // conflict is reported.
            options_.format = scanned_.given("quiet") ? Format::terse : Format::pretty;
            return std::nullopt;
        }
        for (const ReportFormat& row : report_formats) {
            if (*value != row.name) continue;
            // Checked after the name has matched, so an unknown format gets the list of names and
            // only a known unstable one gets the nightly error.
            if (row.unstable && !unstable_) {
                return UsageError{"The \"" + *value +
                                  "\" format is only accepted on the nightly compiler with -Z unstable-options"};
            }
            options_.format = row.format;
            return std::nullopt;
        }
        return UsageError{"argument for --format must be " + format_names() + " (was " + *value + ")"};
    }

    // "pretty, terse, json or junit"
    static std::string format_names() {
        std::string names;
        for (std::size_t i = 0; i < report_formats.size(); ++i) {
            // The separator precedes each name but the first. With four rows, indexes 1 and 2 add
            // a comma and index 3, the last, adds " or ".
            if (i > 0) names += i + 1 == report_formats.size() ? " or " : ", ";
            names += report_formats[i].name;
        }
        return names;
    }

    const options::ScannedArguments& scanned_;
    const SettingReader& settings_;
    Options options_;
    bool unstable_ = false;
};

}  // namespace

// Expects the program name as the first argument and uses "..." when the list is empty. A scan
// error comes before the help request, but help comes before every check in the builder, so --help
// works next to a bad thread count.
ParseResult parse_options(const std::vector<std::string>& args, const SettingReader& settings) {
    const std::string program = args.empty() ? std::string("...") : args.front();
    // subspan(1) on an empty span is undefined, hence the separate empty case.
    const std::span<const std::string> rest =
        args.empty() ? std::span<const std::string>() : std::span<const std::string>(args).subspan(1);

    // Must stay alive until build() returns, since the builder refers to the scan result held in
    // here.
    auto scan = options::scan_arguments(rest, options::option_table());
    if (auto* error = std::get_if<std::string>(&scan)) return UsageError{std::move(*error)};
    const auto& scanned = std::get<options::ScannedArguments>(scan);
    if (scanned.given("help")) return HelpRequested{program};
    return OptionBuilder(scanned, settings).build();
}

}  // namespace harness
