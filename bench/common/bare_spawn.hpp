#pragma once
// The least a parent can do to run a child with all three standard streams
// piped: three pipes, one posix_spawn, the payload written, both outputs
// read and kept in one poll loop, one wait. The floors are built from this.
//
// Outside platform::process on purpose: a floor measures what the program's
// own runner costs, so it cannot be that runner. The process benchmarks
// (processes/measured_run.cpp) spawn directly too, for the same reason: they
// time whole programs, and wait4 gives them each one's resource use.

#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct BareResult {
    int wait_status = 0;
    std::string out;
    std::string err;
};

// Runs `path` with `argv` and `envp` to completion. Any system call failing
// ends the process: a floor that cannot do its work has no figure to give.
BareResult bare_run(const char* path, char* const* argv, char* const* envp, std::string_view payload);

// environ with `names` left out, then `added` ("NAME=value" texts): the
// environment a runner gives its child.
std::vector<char*> environment_with(const std::vector<std::string_view>& names, const std::vector<char*>& added);

// The environment the program's runner gives `rook hook-check` for `home`:
// the six fixed values set, the four guard variables removed (but for
// ROOK_ECHO_COMMUNE=1 when `echo_guard`).
class HookCheckEnvironment {
public:
    HookCheckEnvironment(std::string_view home, bool echo_guard);
    HookCheckEnvironment(const HookCheckEnvironment&) = delete;
    HookCheckEnvironment& operator=(const HookCheckEnvironment&) = delete;
    char* const* envp() const { return envp_.data(); }

private:
    std::vector<std::string> set_;  // owns what envp_ points at
    std::vector<char*> envp_;
};

}  // namespace bench
