// A file without a name: what is appended reads back from where it stands,
// and nothing of it stays in its directory.

#include "platform/anonymous_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "scratch_dir.hpp"

namespace {

std::string read_back(const platform::AnonymousFile& file, std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    const auto got = file.read_at(offset, bytes.data(), size);
    if (!got) throw std::runtime_error(got.error().render());
    bytes.resize(got.value());
    return bytes;
}

TEST(AnonymousFile, AppendsReadBackAtTheirOffsetsAndLeaveNothingBehind) {
    const selftest::ScratchDir dir;
    {
        auto made = platform::AnonymousFile::create(dir.path().string());
        ASSERT_TRUE(made) << made.error().render();
        platform::AnonymousFile& file = made.value();
        const std::string large(std::size_t{3} << 20, '\x01');
        ASSERT_FALSE(file.append("first,"));
        ASSERT_FALSE(file.append(large));
        ASSERT_FALSE(file.append("last"));
        EXPECT_EQ(file.size(), 6 + large.size() + 4);
#ifndef _WIN32
        // Windows files all have a name: that one goes when the file closes.
        EXPECT_TRUE(dir.empty()) << "a name in " << dir.path();
#endif
        EXPECT_EQ(read_back(file, 0, 6), "first,");
        EXPECT_EQ(read_back(file, 6, large.size()), large);
        // Reads move nothing: appends still go at the end.
        ASSERT_FALSE(file.append("!"));
        EXPECT_EQ(read_back(file, 6 + large.size(), 100), "last!");
        EXPECT_EQ(read_back(file, file.size(), 10), "");
    }
    EXPECT_TRUE(dir.empty()) << "left behind in " << dir.path();
}

TEST(AnonymousFile, NeedsADirectoryToBeIn) {
    const selftest::ScratchDir dir;
    EXPECT_FALSE(platform::AnonymousFile::create((dir / "missing").string()));
}

}  // namespace
