#pragma once
// How a fuzz target reports a wrong result: the values it compared, quoted so
// that every byte shows, then an abort that libFuzzer records as a crash with
// the input saved beside it.

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "text/utf8.hpp"

namespace fuzz {

inline std::string shown(std::string_view bytes) { return text::debug_quote(text::decode_lossy(bytes)); }

inline std::string shown(const std::string& bytes) { return shown(std::string_view(bytes)); }

inline std::string shown(const std::optional<std::string>& value) {
    return value ? "Some(" + shown(*value) + ")" : std::string("None");
}

// `labelled` pairs a label with the value shown after it.
[[noreturn]] inline void fail(std::string_view what,
                              std::initializer_list<std::pair<std::string_view, std::string>> labelled) {
    std::fprintf(stderr, "\n==== %.*s\n", static_cast<int>(what.size()), what.data());
    for (const auto& [label, value] : labelled) {
        std::fprintf(stderr, "  %.*s: %s\n", static_cast<int>(label.size()), label.data(), value.c_str());
    }
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzz
