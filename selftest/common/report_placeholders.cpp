/*
 * Replaces the varying parts of a report in four regular expression passes, each over the result
 * of the one before.
 */
#include "report_placeholders.hpp"

#include <regex>

namespace selftest {

std::string with_placeholders(const std::string& text) {
    static const std::regex thread_id(R"(' \(\d+\) panicked at )");
    // The group keeps the file name: ` panicked at a.cpp:12:5:` becomes ` panicked at a.cpp:L:C:`.
    static const std::regex location(R"(( panicked at [^\n:]+):\d+:\d+:)");
    static const std::regex elapsed(R"(; finished in \d+\.\d\ds\n)");
    static const std::regex case_time(R"( <\d+\.\d\d\ds>)");
    std::string out = std::regex_replace(text, thread_id, "' (ID) panicked at ");
    out = std::regex_replace(out, location, "$1:L:C:");
    out = std::regex_replace(out, elapsed, "; finished in Ts\n");
    return std::regex_replace(out, case_time, " <Ts>");
}

}  // namespace selftest
