// Small synthetic case tables for end-to-end tests of the run loop. The table
// is chosen by SELFTEST_TABLE.

#ifndef _WIN32
#include <pthread.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "harness/capture.hpp"
#include "harness/descriptor.hpp"
#include "harness/entry.hpp"
#include "harness/failure.hpp"

namespace {

using harness::TestDescriptor;

// std::endl flushes as well as ending the line, so the text has left the stream buffer before the
// body returns.
void says_hi() { std::cout << "alpha says hi" << std::endl; }
void prints_through_harness() { harness::print("beta speaks\n"); }
// Does nothing and returns normally. It serves the quiet passing cases, the ignored entries, and
// the should-fail entry whose point is that the body does not fail.
void silent() {}
// Writes through every route a case may use: C++ streams and C stdio.
void fails_after_output() {
    // Each of stdout and stderr gets one C++ stream write and one C stdio write. All four come
    // before the failure, so output already exists when the case fails.
    std::cout << "about to fail\n";
    std::printf("via %s\n", "printf");
    std::cerr << "on stderr\n";
    std::fputs("via fputs\n", stderr);
    // The newline makes the failure text span two lines.
    harness::fail("boom\nsecond line");
}
void fails_plainly() { harness::fail("second failure"); }
void helper_thread_prints() {
    harness::CapturingThread helper([] { std::cout << "from helper thread\n"; });
    // A false result from join() becomes a failure of the case itself, raised on the case's own
    // thread.
    if (!helper.join()) harness::fail("helper failed");
}
void helper_thread_fails() {
    // The two messages differ, so the check that failed in the helper can be told from the failure
    // the case raises after join().
    harness::CapturingThread helper([] { harness::fail("helper check failed"); });
    if (!helper.join()) harness::fail("helper thread failed");
}
void throws_standard_error() { throw std::runtime_error("plain error"); }

struct FailsOnUnwind {
    // A destructor is noexcept by default, and an exception leaving such a destructor calls
    // std::terminate. noexcept(false) lifts that, but an exception that escapes while another one
    // is unwinding the stack still terminates.
    ~FailsOnUnwind() noexcept(false) { harness::fail("second failure while unwinding"); }
};
void fails_twice() {
    std::cout << "printed before the end\n";
    // The guard must be alive before the first failure, because its destructor raises the second
    // one as the scope is left.
    FailsOnUnwind guard;
    harness::fail("first failure");
}
void expects_failure() { harness::fail("expected boom"); }

// Shows the stack size and OS-level name the case thread was given.
void describes_its_thread() {
#ifdef _WIN32
    std::cout << "stack and name: not read on Windows\n";
#else
    pthread_attr_t attr;
    // Stays 0 when the attributes cannot be read, so the line is still printed.
    std::size_t stack = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &stack);
        // pthread_getattr_np may allocate memory inside attr, so attr is destroyed after use, and
        // only when the call succeeded.
        pthread_attr_destroy(&attr);
    }
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::cout << "stack=" << stack << " name=" << name << "\n";
#endif
}

constexpr TestDescriptor make(std::string_view name, void (*body)()) {
    // The source position is a placeholder: one line, with a width taken from the name. "alpha"
    // has 5 characters, so end_col is 6.
    return TestDescriptor{.name = name,
                          .source_path = "selftest/core/tables",
                          .start_line = 1,
                          .start_col = 1,
                          .end_line = 1,
                          .end_col = 1 + static_cast<unsigned>(name.size()),
                          .test_type = harness::TestType::integration,
                          .body = body};
}

constexpr TestDescriptor ignored(std::string_view name, const char* message) {
    TestDescriptor desc = make(name, silent);
    desc.ignore = true;
    // The message may be null, as in "skipped_quietly", which is ignored without a reason.
    desc.ignore_message = message;
    return desc;
}

constexpr TestDescriptor should_fail(std::string_view name, void (*body)(), const char* expected) {
    TestDescriptor desc = make(name, body);
    // A null expected text accepts a failure with any message. A text such as "different" must
    // also be matched.
    desc.should_panic = expected ? harness::ShouldPanic::yes_with_message : harness::ShouldPanic::yes;
    desc.expected_panic = expected;
    return desc;
}

constexpr TestDescriptor passing[] = {make("alpha", says_hi), make("beta", prints_through_harness),
                                      make("gamma", silent)};
// Passes and failures alternate, so cases still follow a failure. The letter prefixes make table
// order and alphabetical order the same.
constexpr TestDescriptor mixed[] = {make("a_pass", says_hi), make("b_fail", fails_after_output), make("c_pass", silent),
                                    make("d_fail", fails_plainly)};
constexpr TestDescriptor threads[] = {make("helper_prints", helper_thread_prints),
                                      make("helper_fails", helper_thread_fails)};
// "wants_other_failure" does fail, but "expected boom" does not contain "different". The last
// entry returns normally although a failure is wanted.
constexpr TestDescriptor odd[] = {make("throws", throws_standard_error),
                                  ignored("skipped", "not today"),
                                  ignored("skipped_quietly", nullptr),
                                  should_fail("wants_failure", expects_failure, nullptr),
                                  should_fail("wants_other_failure", expects_failure, "different"),
                                  should_fail("wants_failure_but_passes", silent, nullptr)};
constexpr TestDescriptor unwinding[] = {make("fails_twice", fails_twice)};
constexpr TestDescriptor introspection[] = {make("describes_its_thread_in_detail", describes_its_thread)};

}  // namespace

int main(int argc, char** argv) {
    const char* chosen = std::getenv("SELFTEST_TABLE");
    // getenv returns null for an unset variable, and a string_view must not be built from null.
    // The empty text matches no table, so the run ends with status 2.
    const std::string_view table = chosen ? chosen : "";
    if (table == "passing") return harness::test_main_static(argc, argv, passing);
    if (table == "mixed") return harness::test_main_static(argc, argv, mixed);
    if (table == "threads") return harness::test_main_static(argc, argv, threads);
    if (table == "odd") return harness::test_main_static(argc, argv, odd);
    if (table == "unwinding") return harness::test_main_static(argc, argv, unwinding);
    if (table == "introspection") return harness::test_main_static(argc, argv, introspection);
    std::cerr << "SELFTEST_TABLE must name a table\n";
    return 2;
}
