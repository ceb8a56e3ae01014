// The console's control events as the handler takes them, called through
// the handler itself: Wine's console cannot send them.

#include "platform/stop_signals.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <vector>

namespace {

std::atomic<int> cleanups{0};
std::atomic<int> cleanup_signal{0};

void start_cleanup(int signal) {
    cleanup_signal.store(signal);
    ++cleanups;
}

std::mutex holds_mutex;
std::vector<unsigned long> holds;

void record_hold(unsigned long milliseconds) {
    const std::lock_guard lock(holds_mutex);
    holds.push_back(milliseconds);
}

TEST(ConsoleControlEvents, FirstStartsTheCleanupLaterOnesChangeNothingAndACloseIsHeld) {
    ASSERT_FALSE(platform::stop_signals::watch(start_cleanup));
    const platform::stop_signals::console::HoldReplacement hold(record_hold);
    const struct {
        const char* name;
        DWORD event;
        BOOL handled;
        std::size_t holds;  // so far
    } rows[] = {
        {"Ctrl-C", CTRL_C_EVENT, TRUE, 0},
        {"Ctrl-C again", CTRL_C_EVENT, TRUE, 0},
        {"Ctrl-Break", CTRL_BREAK_EVENT, TRUE, 0},
        {"console closed", CTRL_CLOSE_EVENT, TRUE, 1},
        {"logging off", CTRL_LOGOFF_EVENT, FALSE, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::stop_signals::console::on_control_event(row.event), row.handled);
        // The first event alone started the cleanup.
        EXPECT_EQ(cleanups.load(), 1);
        EXPECT_EQ(cleanup_signal.load(), SIGINT);
        const std::lock_guard lock(holds_mutex);
        EXPECT_EQ(holds.size(), row.holds);
    }
    // Within the 5 s the system allows, and long enough to matter.
    const std::lock_guard lock(holds_mutex);
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_GE(holds.front(), 1'000u);
    EXPECT_LT(holds.front(), 5'000u);
}

}  // namespace
