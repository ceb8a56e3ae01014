#pragma once
// How a child process ended. A signal ends a child on POSIX only: on Windows
// every child exits, with the code that TerminateProcess or its own exit
// gave, and kind stays `exited`.

#include <optional>
#include <string>

namespace platform::process {

struct WaitStatus {
    enum class Kind { exited, signaled };
    Kind kind = Kind::exited;
    int code = 0;  // exit code, or signal number when signaled

    bool success() const { return kind == Kind::exited && code == 0; }
    // Absent when a signal ended the child.
    std::optional<int> exit_code() const { return kind == Kind::exited ? std::optional<int>(code) : std::nullopt; }
    // Diagnostic form: ExitStatus(ExitStatus(1)) for an exit code,
    // ExitStatus(ExitStatus(signal: 9 (SIGKILL))) for a signal.
    std::string render() const;
};

}  // namespace platform::process
