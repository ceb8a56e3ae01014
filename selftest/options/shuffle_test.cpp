// Expected values come from selftest/options/siphash_reference.py, an
// independent implementation that first checks itself against the published
// SipHash-2-4 vectors and then computes SipHash-1-3 with a zero key.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "harness/internal/selection.hpp"

namespace {

using harness::TestDescriptor;

TEST(SipHash13, MatchesReferenceValues) {
    // Message 00 01 02 .. (length - 1); the lengths cross every block boundary case.
    const struct {
        std::size_t length;
        std::uint64_t hash;
    } vectors[] = {
        {0, 0xD1FBA762150C532CULL},  {1, 0x68A914128E01E473ULL},  {7, 0x2F098AB0C751325AULL},
        {8, 0xEAD411E67EBE2EEAULL},  {9, 0x75927F9D95124362ULL},  {15, 0xF30EB725BB91C9EAULL},
        {16, 0x8972188433A5C5B7ULL}, {63, 0x385D3E39E5F37359ULL},
    };
    std::array<unsigned char, 64> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
    for (const auto& v : vectors) EXPECT_EQ(harness::siphash13(bytes.data(), v.length), v.hash) << v.length;
    EXPECT_EQ(harness::siphash13("hello", 5), 0xE2E77B41CB4E1F9EULL);
}

TestDescriptor named(std::string_view name) {
    TestDescriptor test;
    test.name = name;
    return test;
}

// Names of this test's own, so that a case added to the program leaves these
// orders as they are. The reference script reads them from here: each stays
// on a line of its own, in double quotes, between the two marks.
// shuffled names begin
const std::vector<std::string> shuffled_names = {
    "a",
    "bravo_case",
    "charlie_delta_echo_foxtrot_golf",
    "d",
    "empty_home_is_made",
    "first_of_eight_b",
    "hotel_india_juliet_kilo_lima_mike_november",
};
// shuffled names end

std::vector<TestDescriptor> named_cases() {
    std::vector<TestDescriptor> cases;
    for (const std::string& name : shuffled_names) cases.push_back(named(name));
    return cases;
}

TEST(Shuffle, SeedGivesTheReferenceOrder) {
    const struct {
        std::uint64_t seed;
        std::vector<std::size_t> order;  // positions in table order
    } expectations[] = {
        {0, {5, 0, 6, 4, 2, 1, 3}},
        {1, {3, 4, 6, 0, 5, 1, 2}},
        {42, {3, 6, 2, 1, 0, 5, 4}},
        {UINT64_MAX, {3, 4, 1, 2, 5, 6, 0}},
    };
    for (const auto& e : expectations) {
        auto cases = named_cases();
        harness::shuffle_cases(cases, e.seed);
        std::vector<std::string> got, expected;
        for (const TestDescriptor& c : cases) got.emplace_back(c.name);
        for (const std::size_t index : e.order) expected.emplace_back(shuffled_names.at(index));
        EXPECT_EQ(got, expected) << "seed " << e.seed;
    }
}

TEST(Shuffle, NoCaseAndOneCaseStayAsTheyAre) {
    std::vector<TestDescriptor> none;
    harness::shuffle_cases(none, 3);
    EXPECT_TRUE(none.empty());

    std::vector<TestDescriptor> one{named("only")};
    harness::shuffle_cases(one, 3);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].name, "only");
}

}  // namespace
