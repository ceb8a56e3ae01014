/*
 * Keeps the jobs of running children under one mutex, so that adding, removing and stopping cannot
 * interleave. Once a stop has begun, a job added late is terminated on arrival, and its removal
 * still reports that.
 */
#include "child_registry.hpp"

namespace platform::process::detail {

Registry& Registry::instance() {
    // Never destroyed: a thread may still finish a child while the process exits.
    static Registry* const registry = new Registry;
    return *registry;
}

bool Registry::starts_refused() {
    std::lock_guard lock(mutex_);
    return stop_scopes_ > 0;
}

void Registry::add(HANDLE job) {
    std::lock_guard lock(mutex_);
    const bool stopping = stop_scopes_ > 0;
    jobs_.emplace(job, stopping);
    if (stopping) ::TerminateJobObject(job, 1);
}

bool Registry::remove(HANDLE job) {
    std::lock_guard lock(mutex_);
    const auto node = jobs_.extract(job);
    return !node.empty() && node.mapped();
}

void Registry::kill(HANDLE job) {
    std::lock_guard lock(mutex_);
    // A finished job may have had its handle closed and the value reused, so an unlisted one is
    // left alone.
    if (jobs_.contains(job)) ::TerminateJobObject(job, 1);
}

void Registry::begin_stop() {
    std::lock_guard lock(mutex_);
    ++stop_scopes_;
    for (auto& [job, stopped] : jobs_) {
        stopped = true;
        ::TerminateJobObject(job, 1);
    }
}

void Registry::end_stop() {
    std::lock_guard lock(mutex_);
    --stop_scopes_;
}

}  // namespace platform::process::detail
