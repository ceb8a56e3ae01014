/*
 * Checks that platform::process::run reports a request it cannot start as an error with the
 * matching errno value.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using platform::process::SpawnRequest;

TEST(Process, RequestsThatCannotBeStartedAreErrors) {
    struct Case {
        std::string name;
        SpawnRequest request;
        int code;
    };
    // The explicit length 3 keeps the NUL inside the strings, which would otherwise end before it.
    // An empty name is refused even when the pair carries no value.
    const Case cases[] = {
        {"missing program", {"/nonexistent/program", {}, {}, ""}, ENOENT},
        {"program not on PATH", {"runner-test-no-such-program", {}, {}, ""}, ENOENT},
        {"NUL in an argument", {"/bin/true", {std::string("a\0b", 3)}, {}, ""}, EINVAL},
        {"'=' in a variable name", {"/bin/true", {}, {{"A=B", "x"}}, ""}, EINVAL},
        {"empty variable name", {"/bin/true", {}, {{"", std::nullopt}}, ""}, EINVAL},
        {"NUL in a value", {"/bin/true", {}, {{"A", std::string("x\0y", 3)}}, ""}, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = platform::process::run(c.request);
        // Stops the case here, since error() is meaningful only on a failed result.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, c.code);
    }
}

}  // namespace
