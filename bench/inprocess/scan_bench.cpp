// The envelope reader over a long stdout of log lines, against the least any
// line-by-line reader does: find every line end with memchr.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "common/log_text.hpp"
#include "fixtures/hook_output.hpp"

namespace {

constexpr std::size_t text_bytes = 200'000'000;

// The envelope on the last line, and the context text it must yield.
constexpr const char* envelope_line =
    R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"<mav-primer>\n--- MAV Getting Started ---\n<version>9.9.9</version>\n</mav-primer>"}})";
constexpr const char* envelope_context =
    "<mav-primer>\n--- MAV Getting Started ---\n<version>9.9.9</version>\n</mav-primer>";

const std::string& log_text() {
    static const std::string text = bench::make_log_text(text_bytes, envelope_line);
    return text;
}

void extract_additional_context_log(benchmark::State& state) {
    const std::string& text = log_text();
    for (auto _ : state) {
        auto context = fixtures::extract_additional_context(text);
        if (context != envelope_context) state.SkipWithError("the envelope was not found");
        benchmark::DoNotOptimize(context);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}

void scan_floor(benchmark::State& state) {
    const std::string& text = log_text();
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* at = text.data();
        const char* const end = at + text.size();
        while (at < end) {
            const void* line_end = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
            ++lines;
            if (!line_end) break;
            at = static_cast<const char*>(line_end) + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}

}  // namespace

BENCHMARK(extract_additional_context_log)->Iterations(1)->UseRealTime();
BENCHMARK(scan_floor)->Iterations(1)->UseRealTime();
