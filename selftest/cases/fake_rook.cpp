// A stand-in for `rook hook-check` that keeps the tool contract or breaks one
// promise of it, as FAKE_ROOK_MODE (inherited from the test) says. Without a
// mode it behaves like a correct tool. With FAKE_ROOK_GROUPS naming a
// directory, every run leaves a file there named after its process id that
// holds its process group id. Started as `fake_rook TOOL hook-check` it is a
// stand-in runner that starts TOOL (see the hostile modes below).
// FAKE_ROOK_HOME_MODE makes the home hard to remove (see hostile_home).

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "fake_rook_script.hpp"

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Appends "start PID" when a call begins and "end PID" when it returns to the
// file FAKE_ROOK_CALL_LOG names, if any: calls that never overlap leave the
// two lines of each call next to each other. Each line is one append, so
// lines of concurrent calls cannot mix.
class CallRecord {
public:
    explicit CallRecord(std::string path) : path_(std::move(path)) { append("start"); }
    ~CallRecord() { append("end"); }
    CallRecord(const CallRecord&) = delete;
    CallRecord& operator=(const CallRecord&) = delete;

private:
    void append(std::string_view event) const {
        if (path_.empty()) return;
        const std::string line = std::string(event) + " " + std::to_string(::getpid()) + "\n";
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return;  // a missing line fails the test that reads the log
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
        ::close(fd);
    }

    std::string path_;
};

void sleep_ms(const std::string& milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(milliseconds.c_str())));
}

void write_fd(int fd, std::string_view bytes) {
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::_Exit(70);
}

// Says something on stdout, starts a process that says something on stderr
// and then sleeps with both streams open, and exits once that was said.
int leave_output_open() {
    write_fd(1, "tool output\n");
    int said[2];
    if (::pipe(said) != 0) return 71;
    const pid_t stray = ::fork();
    if (stray < 0) return 72;
    if (stray == 0) {
        write_fd(2, "stray output\n");
        ::close(said[1]);
        sleep_ms(variable("FAKE_ROOK_SLEEP_MS"));
        std::_Exit(0);
    }
    ::close(said[1]);
    char byte;
    while (::read(said[0], &byte, 1) > 0) {
    }
    return 0;
}

// The first run of a test fails at once, every later one sleeps first.
bool first_run(const std::string& groups) {
    const int claim = ::open((groups + "/first").c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (claim < 0) return false;
    ::close(claim);
    return true;
}

// What a run that must not record a primer leaves at the sentinel path in the
// leaves_* modes: never a text that reads back.
void leave_at(const std::string& sentinel, const std::string& sentinel_form, const std::string& mode) {
    if (mode == "leaves_bad_byte") write_file(sentinel, sentinel_form + "\xFF");
    if (mode == "leaves_directory") ::mkdir(sentinel.c_str(), 0700);
    if (mode == "leaves_fifo") ::mkfifo(sentinel.c_str(), 0600);
    if (mode == "leaves_zero_link") ::symlink("/dev/zero", sentinel.c_str());
}


// ---- Hostile modes: a tool that leaves processes behind, each logged (one
// pid a line) to the file FAKE_ROOK_PIDS names, so a test can check that
// every one is gone. Each sleeps FAKE_ROOK_SLEEP_MS unless stopped.

void log_pid(pid_t pid) {
    const std::string path = variable("FAKE_ROOK_PIDS");
    if (path.empty()) return;
    const std::string line = std::to_string(pid) + "\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) std::_Exit(73);
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

void quiet_outputs(bool stdout_too, bool stderr_too) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    if (stdout_too) ::dup2(null, 1);
    if (stderr_too) ::dup2(null, 2);
    ::close(null);
}

// Runs `body` in a new process, logged; with `daemon` the process first
// forks again from a new session and the middle one exits. Returns once the
// body closed the descriptor it is given: it is then where it means to stay
// (a group kill at the tool's exit must not catch it on its way out).
template <class Body>
void leave_behind(bool daemon, Body body) {
    int ready[2];
    if (::pipe(ready) != 0) std::_Exit(74);
    const pid_t child = ::fork();
    if (child < 0) std::_Exit(74);
    if (child > 0) {
        ::close(ready[1]);
        log_pid(child);
        if (daemon) ::waitpid(child, nullptr, 0);
        char byte;
        while (::read(ready[0], &byte, 1) > 0) {
        }
        ::close(ready[0]);
        return;
    }
    ::close(ready[0]);
    if (daemon) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild > 0) log_pid(grandchild);
            std::_Exit(0);
        }
    }
    body(ready[1]);
    std::_Exit(0);
}

// Writes into the home, a new file every millisecond, until stopped.
void fill_home(const std::string& home) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(variable("FAKE_ROOK_SLEEP_MS").c_str()));
    for (int n = 0; std::chrono::steady_clock::now() < until; ++n) {
        write_file(home + "/daemon-" + std::to_string(n), "x");
        sleep_ms("1");
    }
}

// What each hostile mode leaves behind once the tool's job is done.
void leave_hostile_processes(const std::string& mode, const std::string& home) {
    const std::string sleep = variable("FAKE_ROOK_SLEEP_MS");
    const auto sleeper = [&](bool new_session, bool keep_stdout, bool keep_stderr) {
        return [=](int ready) {
            if (new_session) ::setsid();
            quiet_outputs(!keep_stdout, !keep_stderr);
            ::close(ready);
            sleep_ms(sleep);
        };
    };
    if (mode == "setsid_daemon") leave_behind(false, sleeper(true, false, false));
    if (mode == "setpgid_child")
        leave_behind(false, [&](int ready) {
            ::setpgid(0, 0);
            sleeper(false, false, false)(ready);
        });
    if (mode == "double_fork") leave_behind(true, sleeper(false, false, false));
    if (mode == "setsid_holds_output") leave_behind(false, sleeper(true, true, true));
    if (mode == "setsid_writes_home")
        leave_behind(false, [&](int ready) {
            ::setsid();
            quiet_outputs(true, true);
            ::close(ready);
            fill_home(home);
        });
    if (mode == "holds_stdout_only") leave_behind(false, sleeper(false, true, false));
    if (mode == "holds_stderr_late")
        leave_behind(false, [&](int ready) {
            // Taken before `ready` closes: the tool may exit the moment it does.
            const pid_t tool = ::getppid();
            quiet_outputs(true, false);
            ::close(ready);
            // Once the tool has exited (this process was handed on), stdout
            // has ended: only stderr is still open.
            while (::getppid() == tool) sleep_ms("1");
            // At once: on a loaded machine any wait here could outlast the
            // grace the output gets, and the row needs the output held, not
            // late by any margin.
            write_fd(2, "late output\n");
            sleep_ms(sleep);
        });
}

// The stand-in runner: starts a helper that leaves the tool's group and holds
// the output for FAKE_ROOK_SLEEP_MS, as an emulator's server would, then
// becomes the tool.
int run_as_runner(char* tool) {
    leave_behind(false, [](int ready) {
        ::setsid();
        ::close(ready);
        sleep_ms(variable("FAKE_ROOK_SLEEP_MS"));
    });
    char hook_check[] = "hook-check";
    char* const argv[] = {tool, hook_check, nullptr};
    ::execv(tool, argv);
    return 75;
}

// ---- End of the hostile modes.

// Host-check faults: starts a process that sleeps with the tool's streams
// closed, so that only a time limit can end it early, waits until it has
// recorded itself beside the tool, and sleeps as long itself.
void sleep_with_a_child(const std::string& groups, const std::string& milliseconds) {
    int recorded[2];
    if (::pipe(recorded) != 0) std::_Exit(73);
    const pid_t child = ::fork();
    if (child < 0) std::_Exit(74);
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
        if (!groups.empty()) write_file(groups + "/" + std::to_string(::getpid()), std::to_string(::getpgrp()));
        ::close(recorded[1]);
        sleep_ms(milliseconds);
        std::_Exit(0);
    }
    ::close(recorded[1]);
    char byte;
    while (::read(recorded[0], &byte, 1) > 0) {
    }
    ::close(recorded[0]);
    sleep_ms(milliseconds);
}

// ---- Hostile homes -------------------------------------------------------
// What a careless tool can leave in its home to make it hard to remove, as
// FAKE_ROOK_HOME_MODE says; the tool is otherwise what FAKE_ROOK_MODE makes
// it. Each is made once per home (a second run finds it there) and needs at
// most two descriptors, whatever its size.
namespace hostile_home {

// A chain of FAKE_ROOK_DEPTH directories, each named "d", one level at a time.
bool nest(const std::string& home) {
    int dir = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = std::atoi(variable("FAKE_ROOK_DEPTH").c_str()); dir >= 0 && level > 0; --level) {
        if (::mkdirat(dir, "d", 0700) != 0 && errno != EEXIST) break;
        const int below = ::openat(dir, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = below;
    }
    if (dir < 0) return false;
    ::close(dir);
    return true;
}

// The directory FAKE_ROOK_OUTSIDE, bind-mounted at "mounted" in the home.
bool bind_mount(const std::string& home) {
    const std::string target = home + "/mounted";
    if (::mkdir(target.c_str(), 0700) != 0) return errno == EEXIST;
    return ::mount(variable("FAKE_ROOK_OUTSIDE").c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// A file "immutable" that nobody, root included, may delete until the flag
// is taken away again.
bool immutable_file(const std::string& home) {
    const std::string path = home + "/immutable";
    if (exists(path)) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    int flags = 0;
    bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= FS_IMMUTABLE_FL;
    set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return set;
}

// Trees that their owner may not change: read-only (0500), read-only but
// open to all (0555), and without any permission (0), each with a file and a
// directory holding a file.
bool read_only_dirs(const std::string& home) {
    for (const auto& [name, mode] : {std::pair{"read-only", 0500}, {"read-only-to-all", 0555}, {"locked", 0}}) {
        const std::string dir = home + "/" + name;
        if (::mkdir(dir.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        ::mkdir((dir + "/inner").c_str(), 0700);
        write_file(dir + "/inner/state", "x");
        write_file(dir + "/state", "x");
        if (::chmod((dir + "/inner").c_str(), static_cast<mode_t>(mode)) != 0 ||
            ::chmod(dir.c_str(), static_cast<mode_t>(mode)) != 0)
            return false;
    }
    return true;
}

// False when what the mode asks for could not be made.
bool spoil(const std::string& home) {
    const std::string mode = variable("FAKE_ROOK_HOME_MODE");
    if (mode == "deep_chain") return nest(home);
    if (mode == "bind_mount") return bind_mount(home);
    if (mode == "immutable_file") return immutable_file(home);
    if (mode == "read_only_dirs") return read_only_dirs(home);
    return true;
}

}  // namespace hostile_home

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[2]) == "hook-check") return run_as_runner(argv[1]);
    if (argc != 2 || std::string_view(argv[1]) != "hook-check") return 64;
    const CallRecord record(variable("FAKE_ROOK_CALL_LOG"));
    const std::string mode = variable(fake_rook::MODE_VARIABLE.data());
    const std::string groups = variable("FAKE_ROOK_GROUPS");
    if (!groups.empty()) write_file(groups + "/" + std::to_string(::getpid()), std::to_string(::getpgrp()));
    const std::string payload{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const std::string home = variable("MAV_HOME");
    const std::string version = variable("MAV_OVERRIDE_PKG_VERSION");
    const std::string sentinel = home + "/last-seen-version.json";
    const std::string sentinel_form = "{\"version\":\"" + version + "\"}";
    if (!hostile_home::spoil(home)) return 75;

    const bool subagent = payload.find("\"agent_id\"") != std::string::npos;
    const bool echo_guard = variable("ROOK_ECHO_COMMUNE") == "1";
    const bool primed = exists(sentinel);

    // Lets tests of time reporting make every case take at least
    // FAKE_ROOK_SLEEP_MS milliseconds; otherwise the tool is correct.
    if (mode == "slow") sleep_ms(variable("FAKE_ROOK_SLEEP_MS"));
    if (mode == "sleeps_with_a_child") sleep_with_a_child(groups, variable("FAKE_ROOK_SLEEP_MS"));
    if (mode == "exit_1") return 1;
    if (mode == "leaves_output_open") return leave_output_open();
    if (mode == "fails_first_then_sleeps") {
        if (first_run(groups)) return 1;
        sleep_ms(variable("FAKE_ROOK_SLEEP_MS"));
    }
    if (mode == "crash") {
        write_file(sentinel, sentinel_form);
        std::cout << "half" << std::flush;
        ::raise(SIGKILL);
    }
    if (mode == "stderr_primer") std::cerr << fake_rook::primer(version) << std::endl;
    if (mode == "log_lines") std::cout << fake_rook::LOG_LINES;
    if (mode == "locks_a_directory") {
        // Left without any permission, with something inside: the home must
        // still go.
        const std::string locked = home + "/locked";
        ::mkdir(locked.c_str(), 0700);
        write_file(locked + "/state", "x");
        ::chmod(locked.c_str(), 0);
    }

    if ((subagent && mode != "ignores_subagent") || (echo_guard && mode != "ignores_echo_guard") || primed) {
        if (subagent && mode == "subagent_writes_sentinel") write_file(sentinel, sentinel_form);
        if (echo_guard && mode == "echo_writes_sentinel") write_file(sentinel, sentinel_form + "\n");
        if (primed && mode == "rewrites_sentinel") write_file(sentinel, sentinel_form + "\n");
        if (primed && mode == "same_bytes_rewrite") write_file(sentinel, read_file(sentinel));
        if (primed && mode == "deletes_sentinel") std::remove(sentinel.c_str());
        if (subagent || echo_guard) leave_at(sentinel, sentinel_form, mode);
        if (mode == "quiet_envelope") std::cout << fake_rook::envelope_line("nothing new");
        if (mode == "empty_object") std::cout << "{}\n";
        return 0;
    }

    if (mode == "silent") {
        std::cerr << "rook: nothing to do\n";
        return 0;
    }
    if (subagent) std::cout << "\xFF\n";  // only the ignores_subagent mode gets here
    std::cout << fake_rook::envelope_line(fake_rook::first_run_context(mode, version))
              << fake_rook::after_envelope(mode) << std::flush;
    // The tool's data directory appears on first use; the home must still be
    // removed with it.
    ::mkdir((home + "/rookery").c_str(), 0700);
    write_file(home + "/rookery/state", "seen");
    if (mode == "wrong_version") write_file(sentinel, "{\"version\":\"1.0.0\"}");
    else if (mode == "sentinel_text") write_file(sentinel, variable("FAKE_ROOK_SENTINEL"));
    else if (mode != "no_sentinel") write_file(sentinel, sentinel_form);
    leave_hostile_processes(mode, home);
    return 0;
}
