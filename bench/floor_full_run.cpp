// The bare work of a default run of the cases and nothing more: one
// thread with a 2 MiB stack per case, one at a time; a temporary home; the
// three plugin variables set and restored; 8 runs of the tool with three
// pipes and the payload; the sentinel reads and the one seeding; cleanup;
// one result line per case. The tool is found the way the test program finds
// it, through BUILD_EXE_rook.

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bare_spawn.hpp"

namespace {

// Set in main before the first thread is created and only read afterwards, so the case threads
// need no lock for it.
const char* tool_path;

// Ends the whole process from whichever thread calls it, so callers need no error path and no
// later case runs.
[[noreturn]] void broken(const char* case_name, const char* what) {
    std::fprintf(stderr, "floor_full_run: %s: %s\n", case_name, what);
    std::exit(1);
}

// Plain data with no destructor: the directory stays on disk until remove_home is called.
struct Home {
    std::string path;
    std::string sentinel;
};

Home make_home() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string templ = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/.tmpXXXXXX";
    // mkdtemp replaces the six X characters in place, so the string must be writable and
    // afterwards holds the real path. An empty TMPDIR counts as unset.
    if (!::mkdtemp(templ.data())) broken("home", "mkdtemp failed");
    return {templ, templ + "/last-seen-version.json"};
}

// The unlink result is ignored because some cases rightly end without a sentinel. rmdir succeeds
// only on an empty directory, so any other file the tool leaves in the home ends the run here.
void remove_home(const Home& home) {
    ::unlink(home.sentinel.c_str());
    if (::rmdir(home.path.c_str()) != 0) broken("home", "rmdir failed");
}

// An empty optional means the file could not be opened, which the cases take as absent; an empty
// string means it opened but gave no bytes. One read of up to 256 bytes is ample for a record such
// as the 19-byte one seeded below.
std::optional<std::string> read_sentinel(const Home& home) {
    const int fd = ::open(home.sentinel.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char bytes[256];
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    return std::string(bytes, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The three variables a case points at its home, restored when it ends.
class PluginVariables {
public:
    // Changes the environment of the whole process, which works because main runs one case thread
    // at a time and waits for it.
    explicit PluginVariables(const std::string& home) {
        for (int i = 0; i < 3; ++i) {
            const char* old = std::getenv(names[i]);
            // Copied into a string of its own, since the pointer from getenv may not survive the
            // setenv that follows.
            previous[i] = old ? std::optional<std::string>(old) : std::nullopt;
            ::setenv(names[i], i == 2 ? "9.9.9" : home.c_str(), 1);
        }
    }
    ~PluginVariables() {
        // A variable that did not exist before is removed again, not left behind as an empty
        // string.
        for (int i = 0; i < 3; ++i) previous[i] ? ::setenv(names[i], previous[i]->c_str(), 1) : ::unsetenv(names[i]);
    }

private:
    static constexpr const char* names[3] = {"MAV_HOME", "CLAUDE_PLUGIN_ROOT", "MAV_OVERRIDE_PKG_VERSION"};
    std::optional<std::string> previous[3];
};

struct ToolRun {
    bool ok;
    bool primer;
};

// Runs the tool once to its end and boils the result down to the two facts the cases check. The
// child gets the environment built here, passed explicitly as envp.
ToolRun run_tool(const Home& home, std::string_view payload, bool echo_guard) {
    const bench::HookCheckEnvironment environment(home.path, echo_guard);
    char hook_check[] = "hook-check";
    char* argv[] = {const_cast<char*>(tool_path), hook_check, nullptr};
    const bench::BareResult result = bench::bare_run(tool_path, argv, environment.envp(), payload);
    const bool primer = result.out.find("<mav-primer>") != std::string::npos;
    // A wait status of 0 means a normal exit with code 0; a nonzero exit code or a fatal signal
    // makes it nonzero.
    return {result.wait_status == 0, primer};
}

// A substring search, so the spacing and layout of the record do not matter. A missing sentinel
// gives false.
bool holds_version(const std::optional<std::string>& sentinel) {
    return sentinel && sentinel->find("9.9.9") != std::string::npos;
}

enum class Scenario { first_install, perchless, verbatim, echo_guard, second_run, primed, subagent };

struct Case {
    const char* name;
    Scenario scenario;
};

// The inner block ends before remove_home, so the variables are restored while the directory they
// point at still exists.
void run_case(const Case& c) {
    const Home home = make_home();
    {
        const PluginVariables variables(home.path);
        bool ok = true;
        switch (c.scenario) {
            case Scenario::first_install:
            case Scenario::perchless: {
                struct stat info;
                // The case requires that no rookery entry exists in the home, so a successful stat
                // is the failure.
                if (c.scenario == Scenario::perchless && ::stat((home.path + "/rookery").c_str(), &info) == 0)
                    ok = false;
                ok = ok && !read_sentinel(home);
                const auto run = run_tool(home,
                                          c.scenario == Scenario::perchless ? R"({"session_id":"sess-no-perch"})"
                                                                            : R"({"session_id":"sess-perchless"})",
                                          false);
                // The primer must be printed and the version recorded by the same run.
                ok = ok && run.ok && run.primer && holds_version(read_sentinel(home));
                break;
            }
            case Scenario::verbatim: {
                const auto run = run_tool(home, R"({"session_id":"sess-verbatim"})", false);
                // Looks at the output alone and leaves the sentinel unread.
                ok = run.ok && run.primer;
                break;
            }
            case Scenario::echo_guard: {
                ok = !read_sentinel(home);
                const auto run = run_tool(home, R"({"session_id":"sess-echo"})", true);
                // A guarded run must stay silent and also leave no record behind.
                ok = ok && run.ok && !run.primer && !read_sentinel(home);
                break;
            }
            // Both runs share one home: the first prints the primer and writes the sentinel, the
            // second finds it and stays silent. This extra run is why seven cases make eight runs.
            case Scenario::second_run: {
                const auto first = run_tool(home, R"({"session_id":"sess-twice"})", false);
                const auto second = run_tool(home, R"({"session_id":"sess-twice"})", false);
                ok = first.ok && first.primer && second.ok && !second.primer && holds_version(read_sentinel(home));
                break;
            }
            case Scenario::primed: {
                // Seeds the record before the tool starts, so even its first run in this home must
                // stay silent.
                const int fd = ::open(home.sentinel.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                static constexpr std::string_view record = R"({"version":"9.9.9"})";
                ok = fd >= 0 && ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
                if (fd >= 0) ::close(fd);
                const auto before = read_sentinel(home);
                const auto run = run_tool(home, R"({"session_id":"sess-already-primed"})", false);
                // Testing before as well matters: two failed reads would compare equal as empty
                // optionals. The comparison then demands that the tool left the bytes unchanged.
                ok = ok && before && run.ok && !run.primer && read_sentinel(home) == before;
                break;
            }
            case Scenario::subagent: {
                // Same expectations as the echo guard, but here the agent_id in the payload is the
                // trigger and the guard is off.
                ok = !read_sentinel(home);
                const auto run = run_tool(home, R"({"session_id":"sess-parent","agent_id":"sub-1"})", false);
                ok = ok && run.ok && !run.primer && !read_sentinel(home);
                break;
            }
        }
        if (!ok) broken(c.name, "the tool did not behave as the case requires");
    }
    remove_home(home);
}

// Each case of the program with the work it makes: a new case brings its
// work here, or the floor stops being the same run without the harness.
constexpr Case cases[] = {
    {"first_install_emits_primer_and_writes_sentinel", Scenario::first_install},
    {"no_sentinel_first_install_does_not_require_perch", Scenario::perchless},
    {"primer_body_contains_verbatim_blurb", Scenario::verbatim},
    {"rook_echo_commune_guard_skips_emission", Scenario::echo_guard},
    {"second_invocation_does_not_re_prompt", Scenario::second_run},
    {"sentinel_present_no_emit", Scenario::primed},
    {"subagent_invocation_skips_primer", Scenario::subagent},
};

void* case_thread(void* arg) {
    // The argument points into the constant cases array, which outlives every thread, so nothing
    // is copied or freed.
    run_case(*static_cast<const Case*>(arg));
    return nullptr;
}

}  // namespace

int main() {
    tool_path = std::getenv("BUILD_EXE_rook");
    if (!tool_path) broken("setup", "BUILD_EXE_rook is not set");
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);
    // Joining before the next create keeps the cases strictly sequential, which the environment
    // changes rely on. One attribute object serves all the threads.
    for (const Case& c : cases) {
        pthread_t thread;
        if (::pthread_create(&thread, &attr, case_thread, const_cast<Case*>(&c)) != 0) broken(c.name, "no thread");
        ::pthread_join(thread, nullptr);
        // Reached only if the case passed, since a failure exits the process inside the thread.
        // The line is built whole and handed to a single write, with no stdio buffering.
        const std::string line = std::string("test ") + c.name + " ... ok\n";
        if (::write(1, line.data(), line.size()) < 0) broken(c.name, "cannot write");
    }
    return 0;
}
