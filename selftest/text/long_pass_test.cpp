// Long passes over a text stop between their steps when the thread's check
// says so, and a text decoded a piece at a time reads as decoded whole.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "text/pass_check.hpp"
#include "text/utf8.hpp"

namespace {

struct Stopped {};

void stop() { throw Stopped{}; }

struct Pass {
    const char* what;
    std::function<void(std::string_view)> run;
};

// A stop that came before the pass ends it at its first step; one over less
// than a step never looks.
TEST(LongPass, EndsAtTheFirstStepOnceTheCheckStops) {
    const Pass passes[] = {
        {"decode_lossy", [](std::string_view bytes) { (void)text::decode_lossy(bytes); }},
        {"debug_quote", [](std::string_view bytes) { (void)text::debug_quote(bytes); }},
    };
    const std::string invalid(2 * text::pass_step, '\xFF');
    const std::string ascii(2 * text::pass_step, 'a');
    const std::string short_text(text::pass_step - 1, '\xFF');
    for (const auto& pass : passes) {
        SCOPED_TRACE(pass.what);
        const text::PassCheck check(stop);
        EXPECT_THROW(pass.run(invalid), Stopped);
        EXPECT_THROW(pass.run(ascii), Stopped);
        EXPECT_NO_THROW(pass.run(short_text));
    }
    // Without a check nothing stops.
    EXPECT_EQ(text::decode_lossy(ascii), ascii);
}

// Cut anywhere a piece may end, a stream decodes as it does whole: no
// sequence, valid or not, is parted.
TEST(LongPass, DecodingPieceByPieceReadsAsDecodingWhole) {
    const std::string bytes =
        "a\xC3\xA9"              // é
        "\xE2\x80\xA6"           // …
        "\xF0\x9F\x98\x80"       // 😀
        "\xF0\x9F\x98"           // cut short
        "\x80\x80\x80\x80\x80"   // stray continuation bytes
        "\xE2\x80"               // cut short
        "z\xED\xA0\x80\xC0\xAF"  // surrogate, overlong
        "\xF4\x90\x80\x80\xFF";  // past U+10FFFF, never valid
    const std::string whole = text::decode_lossy(bytes);
    for (std::size_t size = 1; size <= 8; ++size) {
        SCOPED_TRACE("pieces of at most " + std::to_string(size) + " bytes");
        std::string pieces;
        std::string_view rest = bytes;
        while (!rest.empty()) {
            std::string_view part = text::decodable_start(rest, size);
            // A piece too short to hold a whole sequence may come back empty.
            if (part.empty()) part = text::decodable_start(rest, 4);
            ASSERT_FALSE(part.empty());
            ASSERT_LE(part.size(), std::max<std::size_t>(size, 4));
            text::append_decoded(pieces, part);
            rest.remove_prefix(part.size());
        }
        EXPECT_EQ(pieces, whole);
    }
}

}  // namespace
