// A case's output held to the end of the report: read back decoded, in
// pieces of whole characters, as decoding it whole gives, wherever the
// pieces happen to cut it; in a file without a name, or in memory when none
// can be made.

#include "harness/internal/stored_output.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "scoped_env.hpp"
#include "scratch_dir.hpp"
#include "text/utf8.hpp"

#ifdef __linux__
#include <filesystem>
#endif

namespace {

constexpr std::size_t piece = std::size_t{64} << 10;

// Sequences that a cut can part, placed across the first piece boundary at
// every offset: multi-byte characters, a truncated sequence and lone
// continuation bytes, which decode to U+FFFD.
std::vector<std::string> awkward_outputs() {
    const std::vector<std::string> sequences = {"\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x82", "\x80\x80\x80\x80",
                                                "\xC3\xA9\xF0\x9F\x98"};
    std::vector<std::string> outputs;
    for (const std::string& sequence : sequences)
        for (std::size_t before = piece - 7; before <= piece + 1; ++before)
            outputs.push_back(std::string(before, 'a') + sequence + "z" + sequence);
    outputs.push_back("short \xFF");
    outputs.push_back(std::string(3 * piece + 5, '\x01'));
    return outputs;
}

std::string read_back(const harness::StoredOutput& stored) {
    std::string text;
    stored.decoded_pieces([&](std::string_view decoded) {
        EXPECT_TRUE(text::is_valid_utf8(decoded)) << "a piece that parts a character";
        text += decoded;
    });
    return text;
}

void expect_each_reads_back_decoded() {
    const std::vector<std::string> outputs = awkward_outputs();
    // Held together, as a run holds them, each read back after all were stored.
    std::vector<harness::StoredOutput> stored;
    for (const std::string& output : outputs) stored.emplace_back(output);
    for (std::size_t i = 0; i < outputs.size(); ++i)
        EXPECT_EQ(read_back(stored[i]), text::decode_lossy(outputs[i])) << "output " << i;
}

TEST(StoredOutput, ReadsBackDecodedFromAFileWithoutAName) {
    const selftest::ScratchDir tmpdir;
    selftest::ScopedEnv env;
    env.set("TMPDIR", tmpdir.path().string());
    expect_each_reads_back_decoded();
    EXPECT_TRUE(tmpdir.empty()) << "left behind in " << tmpdir.path();
}

TEST(StoredOutput, ReadsBackDecodedFromMemoryWithoutATemporaryDirectory) {
    const selftest::ScratchDir tmpdir;
    selftest::ScopedEnv env;
    env.set("TMPDIR", (tmpdir / "missing").string());
    expect_each_reads_back_decoded();
}

TEST(StoredOutput, EmptyHasNoPieces) {
    const harness::StoredOutput empty{std::string()};
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(read_back(empty), "");
}

#ifdef __linux__
// A run with many failed cases must not run out of descriptors for the tools
// it starts.
TEST(StoredOutput, ManyOutputsShareOneDescriptor) {
    const auto open_descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    const auto before = open_descriptors();
    std::vector<harness::StoredOutput> stored;
    for (int i = 0; i < 100; ++i) stored.emplace_back("output " + std::to_string(i));
    EXPECT_LE(open_descriptors(), before + 1);
    EXPECT_EQ(read_back(stored[42]), "output 42");
}
#endif

}  // namespace
