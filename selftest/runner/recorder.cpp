// A stand-in for the tool under test. RECORDER_MODE, which it inherits,
// picks what it does; the runner tests read back what it reports.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern char** environ;

namespace {

using namespace std::string_view_literals;

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) std::_Exit(90);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::size_t mebibytes() {
    const char* value = std::getenv("RECORDER_MIB");
    return static_cast<std::size_t>(value ? std::atol(value) : 1) << 20;
}

// Byte i of a stream: a pattern the tests can regenerate, with every byte
// value and no short period.
std::string pattern(std::size_t offset, std::size_t size, unsigned salt) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t at = offset + i;
        bytes[i] = static_cast<char>((at * 131 + at / 4093 + salt) & 0xFF);
    }
    return bytes;
}

// Both streams at once, a chunk at a time: a caller that drains only one of
// them until it ends leaves this blocked on the other.
void flood(std::size_t total) {
    constexpr std::size_t chunk = 1 << 16;
    for (std::size_t offset = 0; offset < total; offset += chunk) {
        const std::size_t size = std::min(chunk, total - offset);
        write_all(1, pattern(offset, size, 1));
        write_all(2, pattern(offset, size, 2));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode_value = std::getenv("RECORDER_MODE");
    const std::string_view mode = mode_value ? mode_value : "";

    if (mode == "argv") {  // each argument, NUL-terminated
        for (int i = 0; i < argc; ++i) write_all(1, std::string_view(argv[i], std::strlen(argv[i]) + 1));
    } else if (mode == "env") {  // each NAME=VALUE, NUL-terminated
        for (char** entry = environ; *entry != nullptr; ++entry)
            write_all(1, std::string_view(*entry, std::strlen(*entry) + 1));
    } else if (mode == "echo") {  // stdin to both streams as it arrives
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(0, chunk, sizeof chunk);
            if (n < 0) return 91;
            if (n == 0) break;
            write_all(1, std::string_view(chunk, static_cast<std::size_t>(n)));
            write_all(2, std::string_view(chunk, static_cast<std::size_t>(n)));
        }
    } else if (mode == "flood") {  // RECORDER_MIB MiB to each stream
        flood(mebibytes());
    } else if (mode == "exit-early") {  // leaves stdin unread
        write_all(1, "early");
    } else if (mode == "close-stdin") {  // stops reading, then keeps going
        ::close(0);
        write_all(1, pattern(0, mebibytes(), 1));
    } else if (mode == "exit2") {
        return 2;
    } else if (mode == "invalid-utf8") {
        write_all(1, "\xff\xfe ok \xc3\x28 \xed\xa0\x80 \x80"sv);
        write_all(2, "\xc0\xaf\0\xf5"sv);
    } else if (mode == "kill") {
        ::kill(::getpid(), SIGKILL);
    } else if (mode == "fds") {  // open descriptors, one per line
        DIR* dir = ::opendir("/proc/self/fd");
        if (dir == nullptr) return 92;
        const int own = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
            write_all(1, std::string(entry->d_name) + "\n");
        }
        ::closedir(dir);
    } else if (mode == "signals") {  // SIGPIPE disposition and blocked signals
        struct sigaction pipe_action {};
        sigset_t blocked;
        ::sigaction(SIGPIPE, nullptr, &pipe_action);
        ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
        int count = 0;
        for (int sig = 1; sig < NSIG; ++sig) count += ::sigismember(&blocked, sig) == 1;
        write_all(1,
                  std::string(pipe_action.sa_handler == SIG_DFL ? "default" : "changed") + " " + std::to_string(count));
    } else {
        write_all(2, "unknown RECORDER_MODE\n");
        return 99;
    }
    return 0;
}
