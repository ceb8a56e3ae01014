#pragma once
// Runs a program as a child process with piped standard streams.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rook_selftest {

// Applied in order over this process's environment; a later entry for the
// same name wins. A value sets the variable, nullopt removes it.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct ChildResult {
    std::optional<int> exit_code;  // absent when the child did not exit normally
    int term_signal = 0;
    std::string out;
    std::string err;
};

// A started child whose stdin has not been written yet. Starting and
// feeding apart lets a test line many children up on their input and release
// them together. Errors throw std::runtime_error.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const EnvChanges& env);
    ~ChildProcess();  // a child never finished is still waited for
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;

    // Feeds `input` on stdin and closes it, drains stdout and stderr to their
    // ends, and waits for the child. A child that stops reading early is fine.
    ChildResult finish(std::string_view input);

private:
    int pid_ = -1;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
    void close_pipes();
    int reap();  // the wait status, or -1 when waiting failed
};

inline ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                             std::string_view input, const EnvChanges& env) {
    return ChildProcess(program, args, env).finish(input);
}

}  // namespace rook_selftest
