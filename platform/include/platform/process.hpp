#pragma once
// Child processes, all three standard streams piped unless they are to be
// shared. Each child is fed its stdin bytes, drained of both outputs and
// waited for, and nothing it started outlives it (see Containment). What
// holds a child and what it starts differs: on POSIX the child leads a
// process group of its own, and what leaves the group is found as this
// process adopts it; on Windows the child runs in a Job Object of its own,
// which nothing started inside can leave, and stopping means terminating the
// job. Where this header says "stopped", each system does it its way.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/wait_status.hpp"

namespace platform::process {

// A change to the inherited environment: a value sets the variable, no value
// keeps it away from the child.
struct EnvChange {
    std::string name;
    std::optional<std::string> value;
};

// What the end of a run stops besides the child itself.
//
// On Windows both values mean the child's job: a process cannot leave it, so
// everything the child started is stopped with it, `holders` stays empty
// (Windows does not tell which process holds a pipe handle) and
// `left_running` too, and output still open output_grace after the exit is
// always a fault of the run.
//
// On POSIX the child itself is stopped by its pid as well as through its
// group, since it may have moved to another group of its session. This
// process becomes a child subreaper before its first child starts, so that
// whatever a child started and left behind when its own parent ended is
// re-parented here. When a run ends (its child reaped), first the child's
// process group is killed; then the adopted processes are swept.
// - descendants: every adopted process is killed and reaped, round after
//   round, as a killed process's own children are adopted in turn. While
//   another run is going on (a child of ours is still listed), an adopted
//   process may be that run's, so only those that are surely this run's
//   (in its child's group, or with the very environment its child was
//   given) are killed, and named in ChildOutput::left_running: the first
//   sweep with no run going on kills what is left. The processes this
//   program had before it started its first child are never adopted ones
//   (platform/inherited_children.hpp). The program's cases never run
//   the tool side by side; this only matters to a program that does.
// - group: only the process group is killed and only it is checked for held
//   output. A process that left the group is neither killed nor waited for:
//   once the group has no member left, the outputs are cut there and the run
//   ends normally. This is for a runner (an emulator) whose helpers leave
//   the group and end on their own later; a later sweep of a run with
//   `descendants` kills what is left of them.
// In both, a child that start() made is never taken for an adopted process
// (the sweep never touches a listed child), and every adopted process that
// has ended is reaped, by this sweep or the next, so that none is left a
// zombie.
// On the portable POSIX path (platform/linux_calls.hpp) nothing is adopted
// and nobody holding a pipe can be named: both values stop the group alone,
// `holders` stays empty, and under `group` the output gets the whole grace
// and is then cut without a fault, a member holding it being indistinguishable
// from a helper that left.
enum class Containment { descendants, group };

// The most that a run keeps of each output stream of its child. The rest is
// still read, so that the child is never blocked on a full pipe, but not
// kept: a child that writes without end must not take this process's memory
// with it (see ChildOutput for what is kept).
inline constexpr std::size_t output_cap = std::size_t{16} << 20;

struct SpawnRequest {
    // A name without '/' is looked up on this process's PATH.
    std::string program;
    // The arguments after the program name (which becomes argv[0]).
    std::vector<std::string> args;
    // Applied over this process's environment at the moment of the call; a
    // later change to a name replaces an earlier one.
    std::vector<EnvChange> env;
    std::string stdin_bytes;
    // The child gets this process's standard streams instead of pipes:
    // nothing is fed (stdin_bytes must stay empty) and nothing is collected.
    bool inherit_streams = false;
    Containment contain = Containment::descendants;
    // Counted from the start: a child still running when it passes is
    // stopped with what it contains, and finish() says so. None:
    // the child is waited for however long it takes.
    std::optional<std::chrono::milliseconds> time_limit = std::nullopt;
    // What is kept of each output stream; only tests keep less.
    std::size_t keep_at_most = output_cap;
};

// How long a child's output may stay open once the child has exited. Its own
// ends close the moment it exits, so only a process it started can hold them:
// the wait lets one that is finishing anyway (the last writer of a pipeline)
// get there even on a heavily loaded machine, and stays short enough that the
// cut is not taken for a hang.
inline constexpr std::chrono::milliseconds output_grace{500};

// A process that still held a child's output when it was cut (POSIX only).
struct OutputHolder {
    pid_t pid = 0;
    std::string command;  // its command name, as the system keeps it
    // Stopped with the child's group or in the sweep; otherwise it was left
    // running (not the child's, or not ours to stop while another run went on).
    bool stopped = false;
};

// Bytes of a stream that were read but not kept: `bytes` of them, from
// offset `at` of what was kept. No bytes: nothing was left out.
struct LeftOut {
    std::size_t at = 0;
    std::uint64_t bytes = 0;
};

struct ChildOutput {
    WaitStatus status;
    // At most the request's keep_at_most bytes. One byte more and the child
    // is stopped with what it contains, as at the time limit, and `out_over_cap`
    // says so: `out` then holds the first keep_at_most bytes.
    std::string out;
    bool out_over_cap = false;
    // At most keep_at_most bytes as well, but the child goes on: past that
    // much, the first half and the last half are kept and `err_left_out`
    // says how much was dropped between them.
    std::string err;
    LeftOut err_left_out;
    // The child exited but its output stayed open for output_grace: something
    // it started held it (with Containment::group, a member of its group).
    // `holders` names what held it then (those this process could see), each
    // stopped unless said otherwise; `out` and `err` hold what had been read
    // by then. Output cut without this (Containment::group) is not a fault.
    bool output_left_open = false;
    std::vector<OutputHolder> holders;
    // The child was still running at the request's time_limit; it was stopped
    // with what it contains, and `out` and `err` hold what had been read by then.
    // A child that ended on its own between the limit and the kill ran to
    // its end and is not counted here.
    bool time_limit_reached = false;
    // With Containment::descendants: what the child started and was still
    // running once the child had exited and its output had ended (not what
    // was already on its way out), each stopped then. While another run goes
    // on, only what can be told to be this child's (see Containment). Always
    // empty under Containment::group, on the portable path and on Windows.
    std::vector<OutputHolder> left_running;
};

// Why a child gave no ChildOutput.
struct RunError {
    enum class Step {
        start,    // it could not be started
        read,     // its output could not be read (it was stopped)
        wait,     // waiting for its exit failed
        stopped,  // a StopScope stopped it or kept it from starting
    };
    Step step = Step::start;
    OsError os;
};

// A started child. Destroying one that was not finished stops it with what it
// contains, waits for it and sweeps as finish() does.
class Child {
public:
    Child(Child&&) noexcept;
    Child& operator=(Child&&) noexcept;
    ~Child();

    // The system's id of the child; on POSIX also the id of its process group.
    pid_t pid() const;

    // Writes the request's stdin bytes and closes stdin (a child that stops
    // reading early is not an error), drains both outputs until they end and
    // waits for the exit, up to the request's time limit if it has one and
    // only until stdout passes the cap (ChildOutput::out_over_cap). Once
    // the child has exited its output gets output_grace to end (with Containment::group, only until
    // its group is empty); then whatever it contains is stopped, always, and
    // on POSIX the adopted processes are swept (see Containment). Call once.
    Result<ChildOutput, RunError> finish();

    // Stops the child with what it contains (POSIX: SIGKILL to the child and
    // its process group; Windows: its job is terminated); finish() then
    // reports how it ended. Safe from any thread, also while finish() runs.
    void stop();

private:
    struct State;
    friend Result<Child, RunError> start(const SpawnRequest& request);
    explicit Child(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Makes a write to a pipe whose reader has gone fail with an error instead
// of ending this process. On POSIX that is EPIPE instead of SIGPIPE (a
// handler someone installed is left alone); Windows already fails such a
// write, and this does nothing there. start() does it on its first call; a
// program whose own output may be such a pipe calls it before its first
// write.
void ignore_broken_pipes();

// Starts the child contained (see Containment), with no handle or descriptor
// of this process but its three standard streams. Broken pipes are ignored
// in this process from the first call on (ignore_broken_pipes), so that a
// child that closes its stdin cannot end this process.
// On POSIX the child leads a new process group, this process is a child
// subreaper, and the child starts with SIGPIPE at its default and no signal
// blocked; on the portable POSIX path, which has no spawn action that closes
// the other descriptors, each call makes every descriptor of this process
// from 3 up close-on-exec. On Windows the child is created suspended and put
// in its job before it runs.
Result<Child, RunError> start(const SpawnRequest& request);

// start() and finish() in one.
Result<ChildOutput, RunError> run(const SpawnRequest& request);

// While one exists, anywhere in the process, every child started here is
// stopped: those running are killed with what they contain (POSIX: by pid
// and process group; Windows: their jobs), and start() refuses new ones. finish() reports such a child as
// Step::stopped. This is how a program that is giving up lets threads
// blocked on children unwind.
class StopScope {
public:
    StopScope();
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;
};

}  // namespace platform::process
