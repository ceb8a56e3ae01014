// extract_additional_context over any bytes as a tool's stdout, compared with
// a slow reference that parses every line in full: no pre-filter, nesting
// measured by the parser's own events, line splitting written anew. Any
// disagreement is a crash.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/hook_output.hpp"
#include "fuzz_failure.hpp"

namespace {

using nlohmann::json;

constexpr std::size_t deepest_accepted_nesting = 127;

// Stops the parse at the first array or object nested deeper than accepted.
class NestingLimit : public nlohmann::json_sax<json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool enter() { return ++depth_ <= deepest_accepted_nesting; }
    bool leave() {
        --depth_;
        return true;
    }
    std::size_t depth_ = 0;
};

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        std::size_t end = i;
        if (end > start && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(start, end - start));
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// One complete JSON value and nothing but JSON whitespace around it. The
// parser would take a leading byte-order mark as whitespace and a NUL byte as
// the end of its input; the grammar allows neither.
std::optional<json> parse_json_text(std::string_view line) {
    if (line.find('\0') != std::string_view::npos || line.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    NestingLimit limit;
    if (!json::sax_parse(line, &limit, json::input_format_t::json, /*strict=*/true, /*ignore_comments=*/false)) {
        return std::nullopt;
    }
    json value = json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) fuzz::fail("a line that parses once but not twice", {{"line", fuzz::shown(line)}});
    return value;
}

const json* member(const json& value, const char* name) {
    if (!value.is_object()) return nullptr;
    const auto found = value.find(name);
    return found == value.end() ? nullptr : &*found;
}

// A white-space-only line never holds a JSON value, so the blank-line step
// of the reader cannot change the result and is left out here.
std::optional<std::string> reference_context(std::string_view stdout_text) {
    for (const std::string_view line : lines_of(stdout_text)) {
        const std::optional<json> value = parse_json_text(line);
        if (!value) continue;
        const json* hook = member(*value, "hookSpecificOutput");
        const json* event = hook ? member(*hook, "hookEventName") : nullptr;
        if (!event || !event->is_string() || event->get<std::string>() != "PreToolUse") continue;
        const json* context = member(*hook, "additionalContext");
        if (!context || !context->is_string()) return std::nullopt;
        return context->get<std::string>();
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view stdout_text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> got = fixtures::extract_additional_context(stdout_text);
    const std::optional<std::string> expected = reference_context(stdout_text);
    if (got != expected) {
        fuzz::fail("extract_additional_context disagrees with the full parse", {{"stdout", fuzz::shown(stdout_text)},
                                                                                {"got", fuzz::shown(got)},
                                                                                {"expected", fuzz::shown(expected)}});
    }
    return 0;
}
