// A stand-in for `rook hook-check` that keeps the tool contract or breaks one
// promise of it, as FAKE_ROOK_MODE (inherited from the test) says. Without a
// mode it behaves like a correct tool. With FAKE_ROOK_GROUPS naming a
// directory, every run leaves a file there named after its process id that
// holds its process group id. Started as `fake_rook TOOL hook-check` it is a
// stand-in runner that starts TOOL. FAKE_ROOK_HOME_MODE makes the home hard
// to remove. The modes that need the system are in fake_rook_os.hpp.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "fake_rook_os.hpp"
#include "fake_rook_script.hpp"

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Anything there, a dangling link included.
bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void make_directory(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directory(path, error);
}

// Appends "start PID" when a call begins and "end PID" when it returns to the
// file FAKE_ROOK_CALL_LOG names, if any: calls that never overlap leave the
// two lines of each call next to each other.
class CallRecord {
public:
    explicit CallRecord(std::string path) : path_(std::move(path)) { append("start"); }
    ~CallRecord() { append("end"); }
    CallRecord(const CallRecord&) = delete;
    CallRecord& operator=(const CallRecord&) = delete;

private:
    void append(std::string_view event) const {
        if (!path_.empty())
            fake_rook::os::append_line(path_, std::string(event) + " " + fake_rook::os::process_id() + "\n");
    }

    std::string path_;
};

// Writes `mib` MiB of `byte` to `out`, a MiB at a time.
void flood(std::ostream& out, const std::string& mib, char byte) {
    const std::string chunk(std::size_t{1} << 20, byte);
    for (long i = std::atol(mib.c_str()); i > 0; --i)
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.flush();
}

void sleep_ms(const std::string& milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(milliseconds.c_str())));
}

// What a run that must not record a primer leaves at the sentinel path in the
// leaves_* modes: never a text that reads back.
void leave_at(const std::string& sentinel, const std::string& sentinel_form, const std::string& mode) {
    if (mode == "leaves_bad_byte") write_file(sentinel, sentinel_form + "\xFF");
    if (mode == "leaves_directory") make_directory(sentinel);
    fake_rook::os::leave_special(sentinel, mode);
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = fake_rook::os::other_role(argc, argv)) return *status;
    if (argc != 2 || std::string_view(argv[1]) != "hook-check") return 64;
    fake_rook::os::binary_streams();
    const CallRecord record(variable("FAKE_ROOK_CALL_LOG"));
    const std::string mode = variable(fake_rook::mode_variable.data());
    const std::string groups = variable("FAKE_ROOK_GROUPS");
    if (!groups.empty()) fake_rook::os::record_group(groups);
    const std::string payload{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const std::string home = variable("MAV_HOME");
    const std::string version = variable("MAV_OVERRIDE_PKG_VERSION");
    const std::string sentinel = home + "/last-seen-version.json";
    const std::string sentinel_form = "{\"version\":\"" + version + "\"}";
    if (!fake_rook::os::spoil_home(home)) return 75;

    const bool subagent = payload.find("\"agent_id\"") != std::string::npos;
    const bool echo_guard = variable("ROOK_ECHO_COMMUNE") == "1";
    const bool primed = exists(sentinel);

    // Lets tests of time reporting make every case take at least
    // FAKE_ROOK_SLEEP_MS milliseconds; otherwise the tool is correct.
    if (mode == "slow") sleep_ms(variable("FAKE_ROOK_SLEEP_MS"));
    if (mode == "sleeps_with_a_child") fake_rook::os::sleep_with_a_child(groups, variable("FAKE_ROOK_SLEEP_MS"));
    // Stderr first, FAKE_ROOK_STDERR_MIB MiB of 0x01, then as much on stdout
    // (FAKE_ROOK_STDOUT_MIB): control bytes, which a report escapes to the
    // most bytes. Then the tool answers as a correct one does.
    if (mode == "floods") {
        flood(std::cerr, variable("FAKE_ROOK_STDERR_MIB"), '\x01');
        flood(std::cout, variable("FAKE_ROOK_STDOUT_MIB"), '\x01');
    }
    // Lines that each look like an envelope until parsed, as many as fit in
    // 15 MiB, before the answer: a long check of an output within the cap.
    if (mode == "long_answer") {
        const std::string line = R"({"hookSpecificOutput":{"hookEventName":"PostToolUse","additionalContext":"-"}})"
                                 "\n";
        std::string lines;
        while (lines.size() + line.size() <= (std::size_t{15} << 20)) lines += line;
        std::cout << lines;
    }
    if (mode == "exit_1") return 1;
    if (mode == "leaves_output_open") return fake_rook::os::leave_output_open();
    if (mode == "fails_first_then_sleeps") {
        if (fake_rook::os::first_run(groups)) return 1;
        sleep_ms(variable("FAKE_ROOK_SLEEP_MS"));
    }
    if (mode == "crash") {
        write_file(sentinel, sentinel_form);
        std::cout << "half" << std::flush;
        fake_rook::os::crash();
    }
    if (mode == "stderr_primer") std::cerr << fake_rook::primer(version) << std::endl;
    if (mode == "log_lines") std::cout << fake_rook::log_lines;
    if (mode == "locks_a_directory") fake_rook::os::lock_directory(home + "/locked");

    if ((subagent && mode != "ignores_subagent") || (echo_guard && mode != "ignores_echo_guard") || primed) {
        if (subagent && mode == "subagent_writes_sentinel") write_file(sentinel, sentinel_form);
        if (echo_guard && mode == "echo_writes_sentinel") write_file(sentinel, sentinel_form + "\n");
        if (primed && mode == "rewrites_sentinel") write_file(sentinel, sentinel_form + "\n");
        if (primed && mode == "same_bytes_rewrite") write_file(sentinel, read_file(sentinel));
        if (primed && mode == "deletes_sentinel") std::remove(sentinel.c_str());
        if (subagent || echo_guard) leave_at(sentinel, sentinel_form, mode);
        if (mode == "quiet_envelope") std::cout << fake_rook::envelope_line("nothing new");
        if (mode == "empty_object") std::cout << "{}\n";
        return 0;
    }

    if (mode == "silent") {
        std::cerr << "rook: nothing to do\n";
        return 0;
    }
    if (subagent) std::cout << "\xFF\n";  // only the ignores_subagent mode gets here
    std::cout << fake_rook::first_run_envelope(mode, fake_rook::first_run_context(mode, version))
              << fake_rook::after_envelope(mode) << std::flush;
    // The tool's data directory appears on first use; the home must still be
    // removed with it.
    make_directory(home + "/rookery");
    write_file(home + "/rookery/state", "seen");
    if (mode == "wrong_version") write_file(sentinel, "{\"version\":\"1.0.0\"}");
    else if (mode == "sentinel_text") write_file(sentinel, variable("FAKE_ROOK_SENTINEL"));
    else if (mode != "no_sentinel") write_file(sentinel, sentinel_form);
    fake_rook::os::leave_processes(mode, home);
    return 0;
}
