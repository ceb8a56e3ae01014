/*
 * Answers questions about running processes by reading /proc: which are children of this one,
 * which hold given pipes, and what a pid's name, group and environment are. Nothing is cached, so
 * each call sees /proc as it is at that moment, and a process may end between being listed and
 * being read. The small helpers turn that into an empty string, a null directory or no value, and
 * the queries above them take it as no match rather than as an error.
 */
#include "proc_scan.hpp"

#include "platform/linux_calls.hpp"

// /proc as Linux lays it out; the portable path reads none of it.
#if PLATFORM_LINUX_CALLS

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/file_descriptor.hpp"

namespace platform::process::detail {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

Dir open_dir(const std::string& path) { return Dir(::opendir(path.c_str())); }

// The whole name must be a positive number that fits: "42" gives 42, while "self", "42a", "0" and
// an overflowing number give nothing. This is what picks the processes out of a /proc listing.
std::optional<pid_t> as_pid(std::string_view name) {
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc{} || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

// Small files of /proc, read whole; empty when unreadable.
std::string read_small(const std::string& path) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.is_open()) return {};
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // An error ends the reading as the end of the file does, and what came before it is
        // returned.
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Calls `each` once per numeric entry. The process may be gone by then, so `each` has to cope with
// files that no longer open.
template <class Each>
void for_each_process(Each each) {
    const Dir proc = open_dir("/proc");
    if (!proc) return;
    while (const dirent* entry = ::readdir(proc.get()))
        if (const auto pid = as_pid(entry->d_name)) each(*pid);
}

// The pipe inode a /proc/<pid>/fd link names ("pipe:[12345]"), or 0.
ino_t pipe_inode(const std::string& link) {
    char target[64];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    if (n <= 0) return 0;
    // readlink writes no terminating NUL, so the length comes from its result.
    std::string_view text(target, static_cast<std::size_t>(n));
    constexpr std::string_view prefix = "pipe:[";
    if (!text.starts_with(prefix) || !text.ends_with(']')) return 0;
    // For "pipe:[12345]", 12 characters less the 6 of the prefix and the closing bracket leave the
    // 5 digits.
    text = text.substr(prefix.size(), text.size() - prefix.size() - 1);
    ino_t inode = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), inode).ec != std::errc{}) return 0;
    return inode;
}

bool holds(pid_t pid, std::span<const ino_t> pipes) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    const Dir dir = open_dir(fds);
    // A process that has ended, or whose descriptors may not be listed, counts as holding none.
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.') continue;
        const ino_t inode = pipe_inode(fds + "/" + entry->d_name);
        // 0 stands for "not a pipe" and must never match an entry of `pipes`.
        if (inode != 0 && std::find(pipes.begin(), pipes.end(), inode) != pipes.end()) return true;
    }
    return false;
}

// The fields of /proc/<pid>/stat that matter here.
struct StatLine {
    char state = 0;
    long ppid = 0;
    long pgrp = 0;
    unsigned long flags = 0;
};

// The kernel's mark of a process on its way out (PF_EXITING).
constexpr unsigned long exiting_flag = 0x4;

std::optional<StatLine> stat_of(pid_t pid) {
    // "pid (comm) state ppid pgrp ...": the command may hold anything, so the
    // fields are counted from its closing parenthesis.
    const std::string stat = read_small("/proc/" + std::to_string(pid) + "/stat");
    // The last parenthesis, as the command may contain some itself: in "7 (a) b) S 1 7" it is at
    // index 7, the state at 9, and the parent is parsed from 10.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 3 >= stat.size()) return std::nullopt;
    StatLine line;
    line.state = stat[close + 2];
    char* end = nullptr;
    line.ppid = std::strtol(stat.c_str() + close + 3, &end, 10);
    // Each call starts where the one before stopped, so the order of these reads is the order of
    // the fields.
    line.pgrp = std::strtol(end, &end, 10);
    // Then session, tty_nr and tpgid, then the flags.
    for (int skipped = 0; skipped < 3; ++skipped) (void)std::strtol(end, &end, 10);
    line.flags = std::strtoul(end, nullptr, 10);
    return line;
}

// Where the kernel keeps no children lists, each process's parent is read.
std::vector<pid_t> children_by_parent() {
    std::vector<pid_t> children;
    const pid_t self = ::getpid();
    for_each_process([&](pid_t pid) {
        const auto line = stat_of(pid);
        if (line && line->ppid == self) children.push_back(pid);
    });
    return children;
}

}  // namespace

std::vector<pid_t> children_of_this_process() {
    std::vector<pid_t> children;
    const Dir tasks = open_dir("/proc/self/task");
    if (!tasks) return children_by_parent();
    while (const dirent* entry = ::readdir(tasks.get())) {
        if (!as_pid(entry->d_name)) continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/children";
        // The lists are kept per thread, so one that cannot be read, perhaps because its thread
        // just ended, would leave children out. The partial result is dropped and every process is
        // looked at instead.
        if (::access(path.c_str(), R_OK) != 0) return children_by_parent();
        const std::string list = read_small(path);
        std::string_view rest = list;
        while (!rest.empty()) {
            const auto space = rest.find(' ');
            // "12 34 " yields 12, then 34, and the trailing space leaves `rest` empty, which ends
            // the loop.
            if (const auto pid = as_pid(rest.substr(0, space))) children.push_back(*pid);
            if (space == std::string_view::npos) break;
            rest.remove_prefix(space + 1);
        }
    }
    return children;
}

std::vector<pid_t> processes_holding(std::span<const ino_t> pipes) {
    std::vector<pid_t> holders;
    const pid_t self = ::getpid();
    for_each_process([&](pid_t pid) {
        if (pid != self && holds(pid, pipes)) holders.push_back(pid);
    });
    return holders;
}

std::string command_name(pid_t pid) {
    std::string name = read_small("/proc/" + std::to_string(pid) + "/comm");
    if (name.ends_with('\n')) name.pop_back();
    return name;
}

std::optional<pid_t> group_if_running(pid_t pid) {
    const auto line = stat_of(pid);
    // The flag catches a process that is already exiting but not yet shown as a zombie.
    if (!line || line->state == 'Z' || line->state == 'X' || (line->flags & exiting_flag) != 0) return std::nullopt;
    return static_cast<pid_t>(line->pgrp);
}

// The entries stay separated by NUL bytes, so the string must be read by its size and not as a C
// string.
std::string environment_of(pid_t pid) { return read_small("/proc/" + std::to_string(pid) + "/environ"); }

bool group_has_others(pid_t group, pid_t leader) {
    bool found = false;
    for_each_process([&](pid_t pid) {
        // The walk cannot be stopped early. Once one is found the rest are passed over, which also
        // keeps a later process from setting `found` back to false.
        if (found || pid == leader) return;
        const auto line = stat_of(pid);
        found = line && line->state != 'Z' && line->state != 'X' && line->pgrp == group;
    });
    return found;
}

}  // namespace platform::process::detail

#endif
