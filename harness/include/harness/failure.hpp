#pragma once
// The failure mechanism of a case. fail() writes the failure report (to the
// thread's capture buffer, or to stderr when nothing captures) and then throws,
// so the case unwinds through its scoped objects back to the harness.

#include <optional>
#include <source_location>
#include <string>

namespace harness {

// Thrown by fail(); the report is already written when it propagates.
// Deliberately not a std::exception, so that a case's own catch blocks for
// standard errors do not swallow a failed check.
struct Failure {
    std::string message;
};

[[noreturn]] void fail(std::string message, std::source_location where = std::source_location::current());

// The value of `value`, or the standard library's failure for an absent optional.
template <class T>
T expect_value(std::optional<T> value, std::source_location where = std::source_location::current());

// The message a failure carries when a standard optional is unexpectedly absent.
std::string missing_value_message();

template <class T>
T expect_value(std::optional<T> value, std::source_location where) {
    if (!value) fail(missing_value_message(), where);
    return std::move(*value);
}

}  // namespace harness
