// What a run keeps of an output stream, however the reads happen to split it.

#include "kept_output.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace {

using platform::process::detail::KeptOutput;

// Every byte differs from its neighbours, so a kept part in the wrong place
// or order shows.
std::string numbered_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

struct Kept {
    std::string bytes;
    bool over_cap = false;
    platform::process::LeftOut left_out;
};

// Feeds the stream in pieces of read_size, the last one shorter if need be: 10 bytes at 3 a time
// arrive as 3, 3, 3 and 1. A read_size of 0 would never advance, so callers pass at least 1.
Kept keep(std::string_view stream, std::size_t cap, KeptOutput::Past past, std::size_t read_size) {
    Kept kept;
    KeptOutput output(kept.bytes, cap, past);
    for (std::size_t at = 0; at < stream.size(); at += read_size) output.take(stream.substr(at, read_size));
    kept.over_cap = output.over_cap();
    kept.left_out = output.finish();
    return kept;
}

TEST(KeptOutput, KeepsTheSameWhateverTheReadSizes) {
    struct Case {
        std::size_t cap;
        std::size_t written;
    };
    // Sizes lie just below, at and just past the cap, then far past it; 11 is an odd cap, and 1
    // and 0 leave one end or both with nothing.
    const Case cases[] = {{10, 0}, {10, 9}, {10, 10}, {10, 11}, {10, 1000}, {11, 12}, {11, 500}, {1, 5}, {0, 3}};
    for (const auto& c : cases) {
        const std::string stream = numbered_bytes(c.written);
        for (const std::size_t read_size :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, c.cap + 1, std::max<std::size_t>(c.written, 1)}) {
            SCOPED_TRACE("cap " + std::to_string(c.cap) + ", " + std::to_string(c.written) + " bytes read " +
                         std::to_string(read_size) + " at a time");

            const Kept stopped = keep(stream, c.cap, KeptOutput::Past::stop, read_size);
            // substr stops at the end of the stream, so this also holds when less than the cap was
            // written.
            EXPECT_EQ(stopped.bytes, stream.substr(0, c.cap));
            EXPECT_EQ(stopped.over_cap, c.written > c.cap);
            EXPECT_EQ(stopped.left_out.bytes, 0u);

            // Bytes dropped in this mode are counted in left_out, and over_cap stays false.
            const Kept ends = keep(stream, c.cap, KeptOutput::Past::keep_ends, read_size);
            EXPECT_FALSE(ends.over_cap);
            if (c.written <= c.cap) {
                EXPECT_EQ(ends.bytes, stream);
                EXPECT_EQ(ends.left_out.bytes, 0u);
                continue;
            }
            // An odd cap gives its spare byte to the end: cap 11 keeps 5 and 6, so of 12 bytes one
            // is left out, at offset 5. Cap 1 keeps only the last byte.
            const std::size_t first = c.cap / 2, last = c.cap - first;
            EXPECT_EQ(ends.bytes, stream.substr(0, first) + stream.substr(c.written - last));
            EXPECT_EQ(ends.left_out.at, first);
            EXPECT_EQ(ends.left_out.bytes, c.written - c.cap);
        }
    }
}

}  // namespace
