/*
 * Puts two tools through a fixed list of scenarios and reports where their visible behaviour
 * differs. For each scenario the shared temporary home is emptied and seeded, one tool is run with
 * a controlled environment and payload, and its wait status, both streams and the files it left
 * are recorded; then the same is done for the other tool. The two records are compared field by
 * field, so one scenario can add several lines. Trouble in setting up the home ends the process,
 * since a comparison from a wrong starting state would mean nothing.
 */
#include "tool_equivalence.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "common/bare_spawn.hpp"

namespace bench {
namespace {

namespace fs = std::filesystem;

// The defaults describe a plain hook-check call with a valid payload and no sentinel, so a
// scenario names just what it changes. Designated initializers must follow the order of these
// fields.
struct Scenario {
    const char* name;
    std::vector<std::string> args = {"hook-check"};
    std::string payload = R"({"session_id":"sess-equal"})";
    std::optional<std::string> sentinel = std::nullopt;  // seeded before the run
    bool sentinel_is_directory = false;
    std::vector<std::string> env = {};  // "NAME=value", or "NAME" to remove it
    bool home_missing = false;            // MAV_HOME names a path that does not exist
};

std::vector<Scenario> scenarios() {
    std::vector<Scenario> all;
    all.push_back({.name = "first install"});
    // The recorded version equals the 9.9.9 that ask puts in MAV_OVERRIDE_PKG_VERSION by default,
    // so changing one means changing the other.
    all.push_back({.name = "primed home", .sentinel = R"({"version":"9.9.9"})"});
    all.push_back({.name = "older version recorded", .sentinel = R"( {"version":"1.0.0","extra":[1,{"a":null}]} )"});
    all.push_back({.name = "sentinel not a record", .sentinel = "garbage"});
    all.push_back({.name = "sentinel not an object", .sentinel = R"(["9.9.9"])"});
    all.push_back({.name = "sentinel is a directory", .sentinel_is_directory = true});
    all.push_back({.name = "subagent", .payload = R"({"session_id":"s","agent_id":"sub-1"})"});
    all.push_back({.name = "echo guard", .env = {"ROOK_ECHO_COMMUNE=1"}});
    all.push_back({.name = "echo guard off", .env = {"ROOK_ECHO_COMMUNE=0"}});
    all.push_back({.name = "payload not JSON", .payload = "not json"});
    all.push_back({.name = "payload empty", .payload = ""});
    all.push_back({.name = "session_id not a string", .payload = R"({"session_id":7})"});
    all.push_back({.name = "payload with byte-order mark", .payload = "\xEF\xBB\xBF {\"session_id\":\"s\"}\n"});
    all.push_back({.name = "escaped member names", .payload = R"({"session\u005fid":"s","agent\u005fid":null})"});
    all.push_back({.name = "invalid UTF-8 in payload", .payload = "{\"session_id\":\"\xFF\"}"});
    all.push_back({.name = "lone surrogate in payload", .payload = R"({"session_id":"\ud800"})"});
    all.push_back({.name = "MAV_HOME unset", .env = {"MAV_HOME"}});
    all.push_back({.name = "home missing", .home_missing = true});
    all.push_back({.name = "version with markup", .env = {"MAV_OVERRIDE_PKG_VERSION=1<2&3>\"\\\t"}});
    all.push_back({.name = "built-in version", .env = {"MAV_OVERRIDE_PKG_VERSION"}});
    // The empty list replaces the default argument, leaving the tool with argv[0] alone.
    all.push_back({.name = "no command", .args = {}});
    all.push_back({.name = "unknown command", .args = {"hook\x01\xC2\x85\xFF"}});
    all.push_back({.name = "extra argument", .args = {"hook-check", "--now"}});
    return all;
}

// What one run leaves to be seen from outside. status is the raw wait status, not the exit code: a
// tool that exits with 1 is recorded as 256 on Linux.
struct Answer {
    int status = 0;
    std::string out, err;
    std::optional<std::string> sentinel;
    bool temp_left = false;
};

// A path that cannot be opened gives nullopt, which stays distinct from an empty file. A directory
// opens on Linux but cannot be read, so it gives an empty string.
std::optional<std::string> read_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) content.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    return content;
}

// Only the contents are removed. The directory keeps its path, so output that mentions the home
// can be equal for both tools.
void reset_home(const fs::path& home, const Scenario& s) {
    for (const auto& entry : fs::directory_iterator(home)) fs::remove_all(entry.path());
    const fs::path sentinel = home / "last-seen-version.json";
    if (s.sentinel_is_directory) fs::create_directory(sentinel);
    if (s.sentinel) {
        const int fd = ::open(sentinel.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // A short write counts as a failure too, as a half-written sentinel would test another
        // scenario than the one named.
        if (fd < 0 || ::write(fd, s.sentinel->data(), s.sentinel->size()) != static_cast<ssize_t>(s.sentinel->size()))
            std::perror("seeding the sentinel"), std::exit(1);
        ::close(fd);
    }
}

// Starts by resetting the home, so nothing an earlier run wrote can reach this one.
Answer ask(const std::string& tool, const fs::path& home, const Scenario& s) {
    reset_home(home, s);
    const std::string home_value = s.home_missing ? (home / "missing").native() : home.native();
    // Name -> "NAME=value", or empty to keep the variable away from the tool.
    std::map<std::string, std::string> changes = {{"MAV_HOME", "MAV_HOME=" + home_value},
                                                  {"MAV_OVERRIDE_PKG_VERSION", "MAV_OVERRIDE_PKG_VERSION=9.9.9"},
                                                  {"ROOK_ECHO_COMMUNE", ""}};
    // Scenario entries override the defaults above: "ROOK_ECHO_COMMUNE=1" replaces the empty entry
    // and sets the variable, while a bare "MAV_HOME" empties its entry and so removes it.
    for (const auto& change : s.env) {
        const auto eq = change.find('=');
        changes[change.substr(0, eq)] = eq == std::string::npos ? "" : change;
    }
    std::vector<std::string_view> names;
    std::vector<char*> added;
    // Taken by reference because names and added point into the map's own strings; changes must
    // therefore stay alive and unaltered until the tool has run.
    for (auto& [name, entry] : changes) {
        names.push_back(name);
        if (!entry.empty()) added.push_back(entry.data());
    }
    const auto envp = environment_with(names, added);
    std::vector<char*> argv = {const_cast<char*>(tool.c_str())};
    for (const auto& arg : s.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    BareResult result;
    bare_run(tool.c_str(), argv.data(), envp.data(), s.payload, Drain::keep, result);
    // The output is copied into strings because the views refer to result, which ends with this
    // function. The files are looked at after the run, before the next reset removes them.
    Answer answer{result.wait_status, std::string(result.out.view()), std::string(result.err.view()),
                  read_file(home / "last-seen-version.json"),
                  fs::exists(home / ".last-seen-version.json.tmp")};
    return answer;
}

// Keeps each difference on one line and short: the text is cut to its first 200 bytes and a
// newline becomes a backslash and an n. The comparison itself uses the full text.
std::string shown(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 200)) out += (c == '\n') ? std::string("\\n") : std::string(1, c);
    return out;
}

}  // namespace

std::vector<std::string> compare_tools(const std::string& reference, const std::string& fast, int& checked) {
    char templ[] = "/tmp/.bench-equalXXXXXX";
    if (!::mkdtemp(templ)) std::perror("mkdtemp"), std::exit(1);
    const fs::path home = templ;
    std::vector<std::string> differences;
    const auto all = scenarios();
    for (const auto& s : all) {
        // The tools run one after the other, never at once, because they share the home.
        const Answer a = ask(reference, home, s);
        const Answer b = ask(fast, home, s);
        auto differ = [&](const char* what, std::string_view x, std::string_view y) {
            differences.push_back(std::string(s.name) + ": " + what + " differs: reference `" + shown(x) +
                                  "`, fast `" + shown(y) + "`");
        };
        if (a.status != b.status) differ("status", std::to_string(a.status), std::to_string(b.status));
        if (a.out != b.out) differ("stdout", a.out, b.out);
        if (a.err != b.err) differ("stderr", a.err, b.err);
        if (a.sentinel != b.sentinel) differ("sentinel", a.sentinel.value_or("(none)"), b.sentinel.value_or("(none)"));
        if (a.temp_left != b.temp_left) differ("leftover temporary file", a.temp_left ? "yes" : "no", b.temp_left ? "yes" : "no");
    }
    fs::remove_all(home);
    // Counts scenarios, not runs: each one ran both tools.
    checked = static_cast<int>(all.size());
    return differences;
}

}  // namespace bench
