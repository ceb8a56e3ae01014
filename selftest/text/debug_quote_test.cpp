#include <gtest/gtest.h>

#include <string>

#include "text/utf8.hpp"

namespace {

struct Shown {
    const char* what;
    std::string text;
    std::string quoted;
};

// Every control character (C0, DEL and C1) must be visible in a failure
// message; a raw U+0085 reads as a line break in some viewers and hides what
// the tool wrote.
TEST(DebugQuote, EscapesEveryControlCharacterAndNothingElse) {
    const Shown rows[] = {
        {"plain text", "9.9.9 é", R"("9.9.9 é")"},
        {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
        {"named escapes", std::string("\t\n\r\0", 4), R"("\t\n\r\0")"},
        {"first C0 after NUL", "\x01", R"("\u{1}")"},
        {"escape character", "\x1B[1m", R"("\u{1b}[1m")"},
        {"last C0", "\x1F", R"("\u{1f}")"},
        {"DEL", "\x7F", R"("\u{7f}")"},
        {"first C1", "\xC2\x80", R"("\u{80}")"},
        {"next line between letters",
         "a\xC2\x85"
         "b",
         R"("a\u{85}b")"},
        {"last C1", "\xC2\x9F", R"("\u{9f}")"},
        {"no-break space is no control", "\xC2\xA0", "\"\xC2\xA0\""},
        {"a lead byte cut off at the end", "x\xC2", "\"x\xC2\""},
    };
    for (const Shown& row : rows) EXPECT_EQ(text::debug_quote(row.text), row.quoted) << row.what;
}

}  // namespace
