#include "platform/wait_status.hpp"

namespace platform::process {

// A Windows exit code is an unsigned 32-bit number: an access violation ends
// a process with 3221225477 (0xC0000005). Windows ends processes by codes,
// not signals, so the signal form never occurs here.
std::string WaitStatus::render() const {
    const std::string inner =
        kind == Kind::exited ? std::to_string(static_cast<unsigned>(code)) : "signal: " + std::to_string(code);
    return "ExitStatus(ExitStatus(" + inner + "))";
}

}  // namespace platform::process
