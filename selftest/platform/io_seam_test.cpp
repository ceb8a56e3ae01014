// Short transfers and interruptions, injected through the seam: the loops
// that write and read whole files carry every byte across, whatever each call
// hands back.

#include "platform/io_seam.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/fs.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = platform::fs;

constexpr std::size_t most_per_call = 7;

// Every third call is interrupted before it moves anything; the others move
// no more than a few bytes.
bool interrupted_now() {
    static unsigned calls = 0;
    if (++calls % 3 != 0) return false;
    errno = EINTR;
    return true;
}

ssize_t stingy_write(int fd, const void* buffer, std::size_t size) {
    return interrupted_now() ? -1 : ::write(fd, buffer, std::min(size, most_per_call));
}

ssize_t stingy_read(int fd, void* buffer, std::size_t size) {
    return interrupted_now() ? -1 : ::read(fd, buffer, std::min(size, most_per_call));
}

std::string some_bytes() {
    std::string bytes(20'011, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    return bytes;
}

TEST(IoSeam, WritingAFileCarriesEveryByteThroughShortAndInterruptedWrites) {
    const selftest::ScratchDir tree;
    const std::string bytes = some_bytes();
    {
        const platform::io_seam::Replacement seam(nullptr, stingy_write);
        ASSERT_FALSE(fs::write_file(tree / "file", bytes));
    }
    EXPECT_EQ(fs::read_file(tree / "file").value(), bytes);
}

TEST(IoSeam, ReadingAFileCarriesEveryByteThroughShortAndInterruptedReads) {
    const selftest::ScratchDir tree;
    const std::string bytes = some_bytes();
    ASSERT_FALSE(fs::write_file(tree / "file", bytes));
    const platform::io_seam::Replacement seam(stingy_read, nullptr);
    EXPECT_EQ(fs::read_file(tree / "file").value(), bytes);
    const auto whole = fs::read_regular_file(tree / "file", bytes.size());
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole.value().too_large);
    EXPECT_EQ(whole.value().bytes, bytes);
    EXPECT_TRUE(fs::read_regular_file(tree / "file", bytes.size() - 1).value().too_large);
}

}  // namespace
