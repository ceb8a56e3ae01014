#pragma once
// The children that start() made and that are not reaped yet, each the
// leader of its own process group.

#include <sys/types.h>

#include <mutex>
#include <unordered_map>

namespace platform::process::detail {

// A group is killed only while it is listed here, and its leader is reaped
// only as it leaves the list: the leader, alive or a zombie, keeps the
// group's id from being given to anyone else, so a kill never reaches a
// stranger's group. A child is listed under the same lock that starts it, so
// a sweep (adopted.cpp), which takes every unlisted child of this process for
// an adopted one, never sees a child of ours between its start and its
// listing.
class Registry {
public:
    using Lock = std::unique_lock<std::mutex>;

    static Registry& instance();

    Lock hold() { return Lock(mutex_); }

    // Whether a StopScope is in force, so that no child may start.
    bool starts_refused(const Lock&) const { return stop_scopes_ > 0; }
    // A child started while a StopScope began is stopped at once.
    void add(const Lock&, pid_t group);
    bool listed(const Lock&, pid_t pid) const { return groups_.contains(pid); }
    bool empty(const Lock&) const { return groups_.empty(); }
    // Whether `pid` is the one child listed: no other run is going on.
    bool only(const Lock&, pid_t pid) const { return groups_.size() == 1 && groups_.contains(pid); }

    // Takes the child off the list and reaps it, once it has exited (it must
    // have: the wait blocks otherwise). Returns the raw wait status, or -1
    // with errno set, and whether a StopScope stopped it.
    struct Reaped {
        int raw = 0;
        int error = 0;
        bool stopped = false;
    };
    Reaped remove_and_reap(pid_t group);

    void kill(pid_t group);
    void begin_stop();
    void end_stop();

private:
    std::mutex mutex_;
    std::unordered_map<pid_t, bool> groups_;  // group -> stopped by a StopScope
    int stop_scopes_ = 0;
};

}  // namespace platform::process::detail
