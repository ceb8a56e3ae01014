// A host may fire several hooks at once on a fresh install; the user must
// still see the primer exactly once.

#include <gtest/gtest.h>

#include <exception>
#include <latch>
#include <thread>
#include <utility>

#include "hook_run.hpp"
#include "scratch_dir.hpp"

using selftest::ScratchDir;

namespace rook_test {
namespace {

constexpr int runs = 64;

// Absent: a fresh home; otherwise the record of an older version.
class SimultaneousHookChecks : public testing::TestWithParam<std::optional<std::string>> {
protected:
    ScratchDir home;
};

TEST_P(SimultaneousHookChecks, ShowExactlyOnePrimerAndLeaveOneCompleteRecord) {
    if (GetParam()) write_file(home.path() / sentinel_name, *GetParam());

    std::vector<platform::process::ChildOutput> results(runs);
    std::vector<std::string> errors(runs);
    // Every tool reads its whole payload before it looks at the home, so
    // holding the payloads back until all of them run makes them race.
    std::latch all_started(runs);
    {
        // std::thread, not std::jthread: libc++ before 18 has that only as an experiment.
        std::vector<std::thread> threads;
        for (int i = 0; i < runs; ++i)
            threads.emplace_back([&, i] {
                std::optional<platform::process::Child> child;
                try {
                    child.emplace(start_hook_check(home.path(), session_payload));
                } catch (const std::exception& error) {
                    errors[i] = error.what();
                }
                all_started.arrive_and_wait();
                if (!child) return;
                auto output = child->finish();
                if (output) results[i] = std::move(output.value());
                else errors[i] = output.error().os.render();
            });
        for (auto& thread : threads) thread.join();
    }

    int primers = 0;
    for (int i = 0; i < runs; ++i) {
        ASSERT_EQ(errors[i], "") << "run " << i;
        EXPECT_EQ(results[i].status.exit_code(), 0) << "run " << i << ": " << results[i].err;
        if (results[i].out.find(primer_mark) != std::string::npos) {
            ++primers;
            EXPECT_TRUE(primer_context(results[i].out)) << results[i].out;
        } else {
            EXPECT_EQ(results[i].out, "") << "run " << i;
        }
    }
    EXPECT_EQ(primers, 1);
    EXPECT_EQ(snapshot(home.path()),
              (std::map<std::string, std::string>{{std::string(sentinel_name), std::string(test_record)}}));
}

INSTANTIATE_TEST_SUITE_P(Homes, SimultaneousHookChecks,
                         testing::Values(std::nullopt, std::optional<std::string>(R"({"version":"1.0.0"})")),
                         [](const auto& info) { return info.param ? "older_record" : "fresh"; });

}  // namespace
}  // namespace rook_test
