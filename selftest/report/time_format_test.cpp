#include <gtest/gtest.h>

#include <chrono>

#include "report/colour.hpp"
#include "report/time_format.hpp"

using namespace std::chrono_literals;
using harness::Duration;
using harness::TestType;
using harness::TimeOptions;
using harness::TimeThreshold;
namespace report = harness::report;

namespace {

TEST(TimeFormat, FixedDecimals) {
    struct Case {
        Duration time;
        int decimals;
        std::string text;
    };
    const Case cases[] = {
        {0ns, 3, "0.000"},           {120ms, 3, "0.120"},        {1'234'567ns, 3, "0.001"},
        {999'999'999ns, 3, "1.000"},  // rounds up into the next second
        {61'500ms, 3, "61.500"},     {1500ms, 2, "1.50"},        {4'999'999ns, 2, "0.00"},
        {5'000'001ns, 2, "0.01"},    {100'000s, 2, "100000.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(report::fixed_seconds(c.time, c.decimals), c.text) << c.time.count() << "ns";
    }
}

TEST(TimeFormat, ShortestRoundTripInPlainNotation) {
    struct Case {
        Duration time;
        std::string text;
    };
    const Case cases[] = {
        {0ns, "0"},           {1s, "1"},
        {500ms, "0.5"},       {120ms, "0.12"},
        {1ns, "0.000000001"}, {1'000'000'001ns, "1.000000001"},
        {100'000s, "100000"}, {Duration::max(), "9223372036.854776"},
    };
    for (const Case& c : cases) {
        const std::string text = report::shortest_seconds(c.time);
        EXPECT_EQ(text, c.text) << c.time.count() << "ns";
        EXPECT_EQ(std::stod(text), report::to_seconds(c.time)) << text;
    }
}

TEST(TimeFormat, ThresholdsByKindAndColour) {
    TimeOptions options;
    options.unit = {1ms, 2ms};
    options.integration = {3ms, 4ms};
    options.documentation = {5ms, 6ms};
    struct Case {
        TestType type;
        std::chrono::milliseconds warn, critical;
    };
    const Case cases[] = {
        {TestType::unit, 1ms, 2ms},
        {TestType::integration, 3ms, 4ms},
        {TestType::documentation, 5ms, 6ms},
        {TestType::unknown, 60s, 120s},
    };
    for (const Case& c : cases) {
        const TimeThreshold t = options.threshold(c.type);
        EXPECT_EQ(t.warn, c.warn);
        EXPECT_EQ(t.critical, c.critical);
    }

    const TimeThreshold t{500ms, 1000ms};
    EXPECT_EQ(report::time_colour(499'999'999ns, t), "");
    EXPECT_EQ(report::time_colour(500ms, t), report::yellow);
    EXPECT_EQ(report::time_colour(999ms, t), report::yellow);
    EXPECT_EQ(report::time_colour(1000ms, t), report::red);
}

}  // namespace
