#pragma once
// Stands in for the harness's failure header in the fuzz build: clang 14 has
// no std::source_location, on which the real one is built. The fixtures
// compiled here fail the same way, by throwing harness::Failure, only without
// a location and without writing a report.

#include <string>
#include <utility>

namespace harness {

struct Failure {
    std::string message;
};

[[noreturn]] inline void fail(std::string message) { throw Failure{std::move(message)}; }

}  // namespace harness
