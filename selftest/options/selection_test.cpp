/*
 * Checks which cases of a fixed table a set of options selects, in what order, and whether a
 * selected case still counts as ignored. A row pairs options with the expected selection as text:
 * make builds the options, picked runs select_cases and writes out the result, and one string
 * comparison decides. A second test reads the selected descriptors themselves and compares them
 * with the table they came from. Both tests share the const table, and their expected strings and
 * indexes follow its order, so a case added there changes them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/internal/selection.hpp"

namespace {

using harness::Options;
using harness::RunIgnored;
using harness::ShouldPanic;
using harness::TestDescriptor;

TestDescriptor test_case(std::string_view name, bool ignore = false, ShouldPanic should_panic = ShouldPanic::no) {
    TestDescriptor test;
    test.name = name;
    test.ignore = ignore;
    test.should_panic = should_panic;
    return test;
}

// Small table with the traits selection looks at: shared substrings, ignored
// cases and should-panic cases of both kinds.
const TestDescriptor table[] = {
    test_case("alpha"),
    test_case("alpha_beta", true),
    test_case("beta", false, ShouldPanic::yes),
    test_case("gamma", true),
    test_case("gamma_delta", false, ShouldPanic::yes_with_message),
};

// "name" for a case that will run, "name(ignored)" for one that stays ignored.
std::string picked(const Options& options) {
    // A space follows each name, so expected strings end in one, and only an empty selection gives
    // "".
    std::string out;
    for (const TestDescriptor& test : harness::select_cases(table, options)) {
        out += std::string(test.name) + (test.ignore ? "(ignored) " : " ");
    }
    return out;
}

struct Row {
    const char* what;
    Options options;
    std::string expected;
};

// Starts from default options, so a row states only what it changes. The parameter is a plain
// function pointer, so the lambdas passed here cannot capture.
Options make(void (*edit)(Options&)) {
    Options o;
    edit(o);
    return o;
}

TEST(Selection, KeepsMatchingCasesInTableOrder) {
    const std::vector<Row> rows = {
        {"no filter", {}, "alpha alpha_beta(ignored) beta gamma(ignored) gamma_delta "},
        {"substring", make([](Options& o) { o.filters = {"beta"}; }), "alpha_beta(ignored) beta "},
        {"any of several filters, table order kept", make([](Options& o) {
             // The filters name gamma first, yet alpha_beta comes out first: the table sets the
             // order, not the filters.
             o.filters = {"gamma", "alpha_"};
         }),
         "alpha_beta(ignored) gamma(ignored) gamma_delta "},
        {"empty filter matches all", make([](Options& o) { o.filters = {""}; }),
         "alpha alpha_beta(ignored) beta gamma(ignored) gamma_delta "},
        {"empty filter with exact matches none", make([](Options& o) {
             // The empty text is part of any name but equal to none in the table.
             o.filters = {""};
             o.exact = true;
         }),
         ""},
        {"exact needs the whole name", make([](Options& o) {
             // "alph" is only the start of a name, and "beta" equals the third case but not
             // alpha_beta.
             o.filters = {"alph", "beta"};
             o.exact = true;
         }),
         "beta "},
        {"matching is case-sensitive", make([](Options& o) { o.filters = {"ALPHA"}; }), ""},
        {"skip by substring", make([](Options& o) {
             o.skip = {"beta", "delta"};
         }),
         "alpha gamma(ignored) "},
        {"skip with exact", make([](Options& o) {
             // exact governs skip as well: "beta" leaves alpha_beta in, and "gamm" removes
             // nothing.
             o.skip = {"beta", "gamm"};
             o.exact = true;
         }),
         "alpha alpha_beta(ignored) gamma(ignored) gamma_delta "},
        {"skip after filter", make([](Options& o) {
             // All five names contain an "a", so the filter keeps them all and the skip then takes
             // out alpha and alpha_beta.
             o.filters = {"a"};
             o.skip = {"alpha"};
         }),
         "beta gamma(ignored) gamma_delta "},
        {"exclude should-panic", make([](Options& o) { o.exclude_should_panic = true; }),
         "alpha alpha_beta(ignored) gamma(ignored) "},
        {"include ignored", make([](Options& o) { o.run_ignored = RunIgnored::yes; }),
         "alpha alpha_beta beta gamma gamma_delta "},
        {"only ignored", make([](Options& o) { o.run_ignored = RunIgnored::only; }), "alpha_beta gamma "},
        {"only ignored after the filters", make([](Options& o) {
             o.run_ignored = RunIgnored::only;
             o.skip = {"gamma"};
         }),
         "alpha_beta "},
    };
    for (const Row& row : rows) EXPECT_EQ(picked(row.options), row.expected) << row.what;
}

TEST(Selection, CopiesLeaveTheTableUntouched) {
    Options options;
    options.run_ignored = RunIgnored::yes;
    const auto selected = harness::select_cases(table, options);
    // All five cases are selected, so the indexes below mean the same case in both lists.
    ASSERT_EQ(selected.size(), 5u);
    EXPECT_FALSE(selected[1].ignore);
    EXPECT_EQ(selected[1].name, "alpha_beta");
    EXPECT_TRUE(table[1].ignore);
    EXPECT_EQ(selected[4].should_panic, ShouldPanic::yes_with_message);
}

}  // namespace
