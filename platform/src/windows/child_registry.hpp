#pragma once
// The jobs of the children that start() made and that are not finished yet.

#include <windows.h>

#include <mutex>
#include <unordered_map>

namespace platform::process::detail {

// A job is terminated only while it is listed here.
class Registry {
public:
    static Registry& instance();

    // Whether a StopScope is in force, so that no child may start.
    bool starts_refused();
    // A child started while a StopScope began is stopped at once.
    void add(HANDLE job);
    // Whether a StopScope stopped the job.
    bool remove(HANDLE job);
    void kill(HANDLE job);
    void begin_stop();
    void end_stop();

private:
    std::mutex mutex_;
    std::unordered_map<HANDLE, bool> jobs_;  // job -> stopped by a StopScope
    int stop_scopes_ = 0;
};

}  // namespace platform::process::detail
