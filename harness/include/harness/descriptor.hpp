#pragma once
// One entry of a static test table. Descriptors are plain constant data so a
// table can live in static storage and owns nothing on the heap.

#include <cstddef>
#include <span>
#include <string_view>

namespace harness {

enum class ShouldPanic { no, yes, yes_with_message };

enum class TestType { unit, integration, documentation, unknown };

struct TestDescriptor {
    std::string_view name;
    bool ignore = false;
    const char* ignore_message = nullptr;  // null when there is none
    std::string_view source_path;
    unsigned start_line = 0;
    unsigned start_col = 0;
    unsigned end_line = 0;
    unsigned end_col = 0;
    ShouldPanic should_panic = ShouldPanic::no;
    const char* expected_panic = nullptr;  // substring, with yes_with_message
    bool compile_fail = false;
    bool no_run = false;
    TestType test_type = TestType::unknown;
    void (*body)() = nullptr;
};

using TestTable = std::span<const TestDescriptor>;

}  // namespace harness
