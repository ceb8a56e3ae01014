#include "core/interruption.hpp"

#include <atomic>
#include <mutex>

#include "platform/process.hpp"
#include "platform/stop_signals.hpp"

namespace harness::core {
namespace {

std::mutex run_mutex;
bool run_active = false;          // guarded by run_mutex
std::atomic<int> stop_signal{0};  // set once, read by the run loop without the lock

// On the stop-signal thread.
void on_stop_signal(int signal) {
    {
        std::lock_guard lock(run_mutex);
        stop_signal.store(signal);
        if (!run_active) platform::stop_signals::end_by(signal);
    }
    // Never ends: the program ends by the signal once the run has unwound.
    static const platform::process::StopScope stop_children;
}

}  // namespace

InterruptibleRun::InterruptibleRun() {
    // Without the watch a signal simply ends the program, as it always did.
    platform::stop_signals::watch(on_stop_signal);
    std::lock_guard lock(run_mutex);
    run_active = true;
}

InterruptibleRun::~InterruptibleRun() {
    std::lock_guard lock(run_mutex);
    run_active = false;
    if (const int signal = stop_signal.load()) platform::stop_signals::end_by(signal);
}

bool InterruptibleRun::interrupted() const { return stop_requested(); }

bool stop_requested() { return stop_signal.load() != 0; }

}  // namespace harness::core
