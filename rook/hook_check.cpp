#include "hook_check.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "json_records.hpp"
#include "platform/env.hpp"
#include "primer.hpp"
#include "sentinel_store.hpp"
#include "text/utf8.hpp"

namespace rook {
namespace {

constexpr std::string_view builtin_version = ROOK_BUILTIN_VERSION;

// One line at most: the host may show hook stderr to the user. Paths from the
// environment can hold any bytes, so the line is made safe to print.
void complain(std::string_view problem) {
    std::string line = text::decode_lossy(problem);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    (void)std::fprintf(stderr, "rook hook-check: %s\n", line.c_str());  // no place left to report a failure
}

std::optional<std::string> env(const char* name) { return platform::env::get_bytes(name); }

// The guard is set while the tool's own commune traffic passes through the
// host; a primer there would not reach the user. Unset, empty and "0" mean
// off, so a host can switch the guard off without removing the variable.
bool echo_commune_guard_on() {
    const auto value = env("ROOK_ECHO_COMMUNE");
    return value && !value->empty() && *value != "0";
}

std::string read_stdin() {
    std::string bytes;
    char buffer[8192];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) bytes.append(buffer, n);
    if (std::ferror(stdin)) throw std::runtime_error("cannot read the hook payload from stdin");
    return bytes;
}

enum class Claim { won, already_recorded };

// Reading the record and replacing it happen under one lock, so among any
// number of hook-checks racing on one home exactly one wins a given version.
// The record is in place before the primer is printed: a crash in between
// loses one primer rather than showing it twice.
Claim claim_primer(const std::string& home, const std::string& version) {
    const LockedHome locked(home);
    if (const auto content = locked.read_sentinel()) {
        const auto recorded = recorded_version(*content);
        // A file we cannot read as a record may be a newer tool's; better
        // to skip the primer than to overwrite it.
        if (!recorded) throw StoreError("the sentinel in " + home + " is not a version record; leaving it alone");
        if (*recorded == version) return Claim::already_recorded;
    }
    locked.replace_sentinel(format_sentinel(version));
    return Claim::won;
}

void answer_hook() {
    const std::string payload_bytes = read_stdin();
    if (echo_commune_guard_on()) return;

    const auto payload = parse_hook_payload(payload_bytes);
    if (!payload) return complain("the hook payload is not a JSON object with a string session_id");
    if (payload->from_subagent) return;  // the primer is for the user's own session

    const auto home = env("MAV_HOME");
    if (!home || home->empty()) return complain("MAV_HOME is not set; no primer");

    const auto override_version = env("MAV_OVERRIDE_PKG_VERSION");
    const std::string version =
        override_version && !override_version->empty() ? *override_version : std::string(builtin_version);
    if (!text::is_valid_utf8(version)) return complain("MAV_OVERRIDE_PKG_VERSION is not valid UTF-8; no primer");

    if (claim_primer(*home, version) == Claim::already_recorded) return;

    const std::string line = pre_tool_use_envelope(primer_text(version));
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0)
        complain("cannot write the primer to stdout");
}

}  // namespace

int hook_check_command() {
    // A host that stops reading must not turn the hook into a signal death.
#ifdef SIGPIPE                            // Windows has none: a write to a closed pipe fails with an error
    (void)std::signal(SIGPIPE, SIG_IGN);  // cannot fail for a valid signal
#endif
    try {
        answer_hook();
    } catch (const std::exception& error) {
        complain(error.what());
    }
    return 0;
}

}  // namespace rook
