#pragma once
// A tool's stdout as the envelope reader meets it in the worst realistic
// case: megabytes of short JSON log lines, the envelope on the last line.

#include <cstddef>
#include <string>
#include <string_view>

namespace bench {

// About `bytes` bytes of JSON log lines (the same text on every call), then
// `last_line` and a line feed. One line in eight carries escapes (quotes,
// backslashes, line breaks), one in 64 a \u escape, one in a thousand is an
// envelope of another hook event, so no shortcut on the mere look of a line
// can pass for a reader that is right.
std::string make_log_text(std::size_t bytes, std::string_view last_line);

}  // namespace bench
