/*
 * Runs a command once under callgrind by way of run_measured, then reads the instruction total
 * back from the profile left in a temporary file.
 */
#include "instruction_count.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

std::optional<std::uint64_t> instructions_of(const Command& command) {
    if (::access("/usr/bin/valgrind", X_OK) != 0) return std::nullopt;
    char out_file[] = "/tmp/bench-callgrind-XXXXXX";
    const int fd = ::mkstemp(out_file);
    if (fd < 0) return std::nullopt;
    ::close(fd);

    // The copy keeps the command's environment and expected exit code; only argv gains the
    // valgrind prefix.
    Command counted = command;
    counted.argv = {"/usr/bin/valgrind", "--tool=callgrind", std::string("--callgrind-out-file=") + out_file, "--"};
    counted.argv.insert(counted.argv.end(), command.argv.begin(), command.argv.end());
    run_measured(counted);

    std::optional<std::uint64_t> total;
    std::ifstream in(out_file);
    for (std::string line; std::getline(in, line);) {
        for (const std::string prefix : {"totals: ", "summary: "}) {
            // A later match replaces an earlier one: "totals: 12345" gives 12345.
            if (line.rfind(prefix, 0) == 0) total = std::strtoull(line.c_str() + prefix.size(), nullptr, 10);
        }
    }
    ::unlink(out_file);
    return total;
}

}  // namespace bench
