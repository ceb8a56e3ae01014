#pragma once
// The least a parent can do to run a child with all three standard streams
// piped: three pipes, one posix_spawn, the payload written, both outputs
// drained in one poll loop, one wait. The floors are built from this.
//
// The one spawner outside platform::process, on purpose: a floor measures
// what the program's own runner costs, so it cannot be that runner. Every
// other child process goes through platform::process.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// Bytes read from a pipe, kept as cheaply as memory allows: a few kilobytes
// in place (a hook's answer fits), beyond that a fresh mapping that grows
// without ever being copied, so every page is touched exactly once.
class KeptBytes {
public:
    KeptBytes() = default;
    KeptBytes(const KeptBytes&) = delete;
    KeptBytes& operator=(const KeptBytes&) = delete;
    ~KeptBytes();
    std::string_view view() const { return {mapped_ ? mapped_ : small_, len_}; }
    // Where the next read may put up to `got` bytes (at most `want`).
    char* room(std::size_t want, std::size_t& got);
    void grew(std::size_t n) { len_ += n; }

private:
    char small_[4096];
    char* mapped_ = nullptr;
    std::size_t len_ = 0;
};

enum class Drain { discard, keep };

struct BareResult {
    int wait_status = 0;
    std::size_t out_bytes = 0;
    std::size_t err_bytes = 0;
    KeptBytes out;  // filled with Drain::keep
    KeptBytes err;
};

// Runs `path` with `argv` and `envp` to completion. Any system call failing
// ends the process: a floor that cannot do its work has no figure to give.
void bare_run(const char* path, char* const* argv, char* const* envp, std::string_view payload, Drain drain,
              BareResult& result);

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
