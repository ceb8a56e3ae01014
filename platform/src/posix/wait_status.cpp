#include "platform/wait_status.hpp"

#include <string.h>

namespace platform::process {

std::string WaitStatus::render() const {
    std::string inner;
    if (kind == Kind::exited) {
        inner = std::to_string(static_cast<unsigned>(code));
    } else {
        inner = "signal: " + std::to_string(code);
        if (const char* abbrev = ::sigabbrev_np(code)) inner += std::string(" (SIG") + abbrev + ")";
    }
    return "ExitStatus(ExitStatus(" + inner + "))";
}

}  // namespace platform::process
