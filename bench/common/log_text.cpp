/*
 * Generates a reproducible JSON log of a requested size and ends it with a line the caller
 * supplies. make_log_text starts a fresh generator on each call and draws times, levels, loggers
 * and messages from it, while the line number alone decides which lines carry escapes or are
 * envelopes.
 */
#include "common/log_text.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

namespace bench {
namespace {

// A fixed-seed generator: every run measures the same text.
struct Xorshift {
    // Must not be zero: shifts and xors of zero give zero, and the sequence would never leave it.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& from) {
        return from[next() % N];
    }
};

// "info" stands twice so that it gets about half of the picks.
constexpr std::array<const char*, 4> levels = {"debug", "info", "info", "warn"};
constexpr std::array<const char*, 6> loggers = {"rook.sync",  "rook.perch", "mav.bridge",
                                                "rook.store", "mav.hook",   "rook.net"};
constexpr std::array<const char*, 8> plain_messages = {
    "fetched messages from peer",
    "session heartbeat sent",
    "cache hit for agent roster",
    "opened store",
    "queue drained",
    "retrying after backoff",
    "loaded config",
    "closing idle connection",
};
// Raw literals: the backslashes are already JSON escapes and go through %s into the line
// unchanged.
constexpr std::array<const char*, 4> escaped_messages = {
    R"(ran \"git status\" in workspace)",
    R"(read C:\\Users\\dev\\AppData\\mav\\config.json)",
    R"(peer said: ok\nwaiting for next frame)",
    R"(tab\tseparated\tfields from hook)",
};

}  // namespace

std::string make_log_text(std::size_t bytes, std::string_view last_line) {
    std::string text;
    // The loop stops at the first line that reaches `bytes`; the spare 256 leave room for its
    // overshoot.
    text.reserve(bytes + last_line.size() + 256);
    Xorshift random;
    char line[512];
    for (std::uint64_t n = 0; text.size() < bytes; ++n) {
        // A millisecond within one day: 3,723,004 is printed as 01:02:03.004.
        const unsigned ms = static_cast<unsigned>(random.next() % 86'400'000);
        int length;
        if (n % 1000 == 999) {
            length = std::snprintf(
                line, sizeof line,
                R"({"hookSpecificOutput":{"hookEventName":"PostToolUse","additionalContext":"step %llu"}})",
                static_cast<unsigned long long>(n));
        } else {
            const char* message = n % 8 == 3 ? random.pick(escaped_messages) : random.pick(plain_messages);
            const char* suffix = n % 64 == 17 ? R"(, caf\u00e9 ready)" : "";
            length = std::snprintf(
                line, sizeof line,
                R"({"ts":"2024-06-01T%02u:%02u:%02u.%03uZ","level":"%s","logger":"%s","msg":"%s%s","seq":%llu,"elapsed_ms":%u})",
                ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000, random.pick(levels), random.pick(loggers),
                message, suffix, static_cast<unsigned long long>(n), static_cast<unsigned>(random.next() % 5000));
        }
        text.append(line, static_cast<std::size_t>(length));
        text += '\n';
    }
    text.append(last_line);
    text += '\n';
    return text;
}

}  // namespace bench
