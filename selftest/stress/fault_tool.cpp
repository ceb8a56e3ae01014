// A tool under test that misbehaves in one way, picked by STRESS_FAULT, and
// otherwise hands over to the real tool (STRESS_REAL_ROOK), so that the
// verdict it deserves is known exactly:
//
//   killed    records its pid in STRESS_PID_DIR and waits for someone to kill it
//   crash     prints half a line, then dies of a bad memory access
//   no_stdin  never reads the payload; acts as the real tool on a payload
//             without agent_id, so only the subagent promise breaks
//   flood     writes STRESS_FLOOD_MIB MiB (default 1024) of log lines to each
//             stream, interleaved, then acts as the real tool

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void die(std::string_view problem) {
    std::fprintf(stderr, "stress_fault_tool: %.*s\n", static_cast<int>(problem.size()), problem.data());
    std::_Exit(70);
}

std::string required(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') die(std::string(name) + " is not set");
    return value;
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) die("cannot write an output stream");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

[[noreturn]] void become_real_tool() {
    const std::string real = required("STRESS_REAL_ROOK");
    ::execl(real.c_str(), real.c_str(), "hook-check", static_cast<char*>(nullptr));
    die("cannot start " + real);
}

[[noreturn]] void wait_to_be_killed() {
    // Written before the pid is recorded: a killer that finds the record
    // at once must not come before the line that the verdict quotes.
    write_all(1, "waiting\n");
    const std::string record = required("STRESS_PID_DIR") + "/" + std::to_string(::getpid());
    const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ::close(fd) != 0) die("cannot record the pid in " + record);
    // Bounded, so a killer that never comes cannot leave this behind for good.
    for (int second = 0; second < 120; ++second) ::sleep(1);
    die("nobody killed me");
}

[[noreturn]] void crash() {
    write_all(1, "half");
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    std::abort();  // not reached
}

[[noreturn]] void ignore_stdin() {
    ::close(0);
    // The replacement payload fits any pipe buffer, so writing it before the
    // reader runs cannot block.
    int fds[2];
    if (::pipe(fds) != 0 || fds[0] != 0) die("cannot replace stdin");
    write_all(fds[1], R"({"session_id":"stdin-never-read"})");
    ::close(fds[1]);
    become_real_tool();
}

// Both streams in turn, a chunk at a time: a caller that drains one stream
// to its end before the other deadlocks here.
[[noreturn]] void flood() {
    const char* mib_value = std::getenv("STRESS_FLOOD_MIB");
    const long mib = mib_value ? std::atol(mib_value) : 1024;
    if (mib < 0) die("STRESS_FLOOD_MIB must not be negative");
    const std::string line = "rook: warming the cache, nothing to see here ...................\n";
    std::string chunk;
    while (chunk.size() + line.size() <= (1u << 16)) chunk += line;
    chunk.append((1u << 16) - chunk.size() - 1, '.');
    chunk += '\n';
    for (long i = 0; i < mib * 16; ++i) {
        write_all(1, chunk);
        write_all(2, chunk);
    }
    become_real_tool();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string_view(argv[1]) != "hook-check") die("usage: stress_fault_tool hook-check");
    const std::string fault = required("STRESS_FAULT");
    if (fault == "killed") wait_to_be_killed();
    if (fault == "crash") crash();
    if (fault == "no_stdin") ignore_stdin();
    if (fault == "flood") flood();
    die("unknown STRESS_FAULT " + fault);
}
