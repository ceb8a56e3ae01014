// A program that links the harness but has its own main keeps its standard
// streams: capture routing comes with the entry only.

#include <gtest/gtest.h>

#include <cstdio>

#include "harness/capture.hpp"

namespace {

TEST(Linking, StreamsStayOnTheirDescriptorsWithoutTheEntry) {
    harness::print("");  // uses the capture code, so it is linked in
    EXPECT_EQ(fileno(stdout), 1);
    EXPECT_EQ(fileno(stderr), 2);
}

}  // namespace
