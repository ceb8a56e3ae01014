// Preloaded into the test program: when the process exits normally, writes
// the variables that the cases change to STRESS_ENV_REPORT, so a script can
// compare them with what the program started with. Every process inherits
// the preload, but only the one whose executable is STRESS_ENV_TARGET reports.

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool is_target() {
    const char* target = std::getenv("STRESS_ENV_TARGET");
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (target == nullptr || n <= 0) return false;
    self[n] = '\0';
    return std::strcmp(self, target) == 0;
}

// Decided once at load time, before any case can touch the environment.
const bool REPORTS = is_target();

__attribute__((destructor)) void report_environment() {
    const char* report = std::getenv("STRESS_ENV_REPORT");
    if (!REPORTS || report == nullptr) return;
    std::string text;
    for (const char* name : {"MAV_HOME", "CLAUDE_PLUGIN_ROOT", "MAV_OVERRIDE_PKG_VERSION"}) {
        const char* value = std::getenv(name);
        text += std::string(name) + (value ? "=" + std::string(value) : std::string(" unset")) + "\n";
    }
    const int fd = ::open(report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;  // a missing report fails the script's check
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) ::unlink(report);
}

}  // namespace
