// The stand-in tool's POSIX forms (see fake_rook_os.hpp): process groups,
// sessions, forks, signals, FIFOs, links, mounts and file attributes.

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
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "fake_rook_os.hpp"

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

void sleep_ms(const std::string& milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(milliseconds.c_str())));
}

void write_fd(int fd, std::string_view bytes) {
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::_Exit(70);
}

// Says something on stdout, starts a process that says something on stderr
// and then sleeps with both streams open, and exits once that was said.
int say_and_leave_output_open() {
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
bool claim_first_run(const std::string& groups) {
    const int claim = ::open((groups + "/first").c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (claim < 0) return false;
    ::close(claim);
    return true;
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
    // Stays in the tool's group with its streams closed: only a group kill
    // ends it.
    if (mode == "lingers_in_group") leave_behind(false, sleeper(false, false, false));
    // Changes the record the tool just wrote once the tool has exited, as a
    // careless background writer would, then stays.
    if (mode == "daemon_rewrites_sentinel")
        leave_behind(false, [&](int ready) {
            const pid_t tool = ::getppid();
            ::setsid();
            quiet_outputs(true, true);
            ::close(ready);
            while (::getppid() == tool) sleep_ms("1");
            write_file(home + "/last-seen-version.json", "{\"version\":\"0.0.1\"}");
            sleep_ms(sleep);
        });
    // The tool itself moves into its parent's process group, which a process
    // may do within its session, and ignores the termination signal: only a
    // kill by its own pid reaches it.
    if (mode == "joins_parent_group") {
        ::signal(SIGTERM, SIG_IGN);
        if (::setpgid(0, ::getpgid(::getppid())) != 0) std::_Exit(76);
        log_pid(::getpid());  // once it is where it means to stay
        sleep_ms(sleep);
    }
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
void sleep_beside_a_child(const std::string& groups, const std::string& milliseconds) {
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

// ---- Homes the tool takes away from the program: each is done at the first
// run alone (the program's case ends with it). FAKE_ROOK_OUTSIDE is a folder
// of files that must all survive: "src" in it holds some, and every file the
// tool adds outside is logged to its "made.log".

std::string parent(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool is_link(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A folder outside with a file or two, as the program must leave them.
bool decoy(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0) return false;
    for (const char* name : {"/keep-1", "/keep-2"}) {
        write_file(dir + name, "kept");
        std::ofstream(variable("FAKE_ROOK_OUTSIDE") + "/made.log", std::ios::app) << dir + name << "\n";
    }
    return true;
}

// The folder holding the home swapped for a link to a folder outside that
// holds a folder of the home's name: a decoy with files, or, `mounted`, an
// empty one with "src" bind-mounted on it.
bool swap_temp_dir(const std::string& home, bool mounted) {
    const std::string dir = parent(home);
    if (is_link(dir)) return true;
    const std::string target = variable("FAKE_ROOK_OUTSIDE") + "/swapped";
    const std::string look_alike = target + "/" + name_of(home);
    if (::mkdir(target.c_str(), 0700) != 0) return false;
    if (mounted) {
        if (::mkdir(look_alike.c_str(), 0700) != 0 || ::mount((variable("FAKE_ROOK_OUTSIDE") + "/src").c_str(),
                                                              look_alike.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return false;
    } else if (!decoy(look_alike)) {
        return false;
    }
    return ::rename(dir.c_str(), (dir + ".moved").c_str()) == 0 && ::symlink(target.c_str(), dir.c_str()) == 0;
}

// False when what the mode asks for could not be made.
bool spoil(const std::string& home) {
    const std::string mode = variable("FAKE_ROOK_HOME_MODE");
    if (mode == "mount_over_home")
        return ::mount((variable("FAKE_ROOK_OUTSIDE") + "/src").c_str(), home.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (mode == "swap_temp_dir") return swap_temp_dir(home, false);
    if (mode == "swap_temp_dir_mounted") return swap_temp_dir(home, true);
    if (mode == "move_home_and_link")
        return ::rename(home.c_str(), (home + ".moved").c_str()) == 0 &&
               ::symlink((name_of(home) + ".moved").c_str(), home.c_str()) == 0;
    if (mode == "delete_home") return ::rmdir(home.c_str()) == 0;
    if (mode == "replace_home_with_file") {
        if (::rmdir(home.c_str()) != 0) return false;
        write_file(home, "not a home");
        return true;
    }
    if (mode == "deep_chain") return nest(home);
    if (mode == "bind_mount") return bind_mount(home);
    if (mode == "immutable_file") return immutable_file(home);
    if (mode == "read_only_dirs") return read_only_dirs(home);
    return true;
}

}  // namespace hostile_home

}  // namespace


namespace fake_rook::os {

void binary_streams() {}

std::string process_id() { return std::to_string(::getpid()); }

void append_line(const std::string& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

void record_group(const std::string& groups) {
    write_file(groups + "/" + std::to_string(::getpid()), std::to_string(::getpgrp()));
}

bool first_run(const std::string& groups) { return claim_first_run(groups); }

void crash() {
    ::raise(SIGKILL);
    std::_Exit(70);
}

int leave_output_open() { return say_and_leave_output_open(); }

void leave_special(const std::string& sentinel, const std::string& mode) {
    if (mode == "leaves_fifo") ::mkfifo(sentinel.c_str(), 0600);
    if (mode == "leaves_zero_link") ::symlink("/dev/zero", sentinel.c_str());
}

// Left without any permission, with something inside: the home must still go.
void lock_directory(const std::string& dir) {
    ::mkdir(dir.c_str(), 0700);
    write_file(dir + "/state", "x");
    ::chmod(dir.c_str(), 0);
}

bool spoil_home(const std::string& home) { return hostile_home::spoil(home); }

void leave_processes(const std::string& mode, const std::string& home) { leave_hostile_processes(mode, home); }

void sleep_with_a_child(const std::string& groups, const std::string& milliseconds) {
    sleep_beside_a_child(groups, milliseconds);
}

std::optional<int> other_role(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[2]) == "hook-check") return run_as_runner(argv[1]);
    return std::nullopt;
}

}  // namespace fake_rook::os
