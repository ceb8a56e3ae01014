#pragma once
// Escaping of text values in the JSON event stream.

#include <string>
#include <string_view>

namespace harness::report {

// Works on bytes: quotation mark and backslash get a backslash, the usual
// control characters their short escapes, every other control byte and DEL a
// \u00xx escape. Bytes from 0x80 on pass through untouched, so valid UTF-8
// stays valid UTF-8.
std::string json_escape(std::string_view bytes);

}  // namespace harness::report
