#pragma once
// What the stand-in tool does through the operating system: the modes that
// make sense on one system alone, and the few calls the shared part needs.
// fake_rook_posix.cpp and fake_rook_windows.cpp each give all of it.

#include <optional>
#include <string>

namespace fake_rook::os {

// Standard streams that pass bytes unchanged (no line-end translation).
void binary_streams();

// This process's id, as the logs write it.
std::string process_id();

// Appends `line` to the file `path` in one write, so that lines of
// concurrent runs cannot mix; a missing line fails the test that reads it.
void append_line(const std::string& path, const std::string& line);

// Records this run as FAKE_ROOK_GROUPS wants it: a file named after the
// process id, holding its process group id.
void record_group(const std::string& groups);

// Whether this is the first run of a test: the one that claims `groups`/first.
bool first_run(const std::string& groups);

// Ends the process as a crash does, with "half" on stdout and the sentinel written.
[[noreturn]] void crash();

// Says something on stdout, starts a process that says something on stderr
// and then sleeps FAKE_ROOK_SLEEP_MS with both streams open, and returns
// once that was said.
int leave_output_open();

// Leaves at the sentinel path what the leaves_* modes that need the system
// leave (a FIFO, a link); the portable ones are the caller's.
void leave_special(const std::string& sentinel, const std::string& mode);

// Leaves a directory in the home that its owner may not change, with
// something inside.
void lock_directory(const std::string& dir);

// Makes the home hard to remove as FAKE_ROOK_HOME_MODE says; false when
// what the mode asks for could not be made.
bool spoil_home(const std::string& home);

// Leaves behind what the hostile modes leave once the tool's job is done.
void leave_processes(const std::string& mode, const std::string& home);

// Starts a process that sleeps with the tool's streams closed, waits until it
// has recorded itself, then sleeps as long itself.
void sleep_with_a_child(const std::string& groups, const std::string& milliseconds);

// A run that is not `fake_rook hook-check`: the stand-in runner
// (`fake_rook TOOL hook-check`) or a helper the stand-in started; its exit
// status, or nothing for a run of the tool.
std::optional<int> other_role(int argc, char** argv);

}  // namespace fake_rook::os
