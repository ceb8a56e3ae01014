/*
 * Starts a child process from an argument list and throws if that fails. run_program is
 * start_program followed at once by finish(), with a failure there thrown in the same form.
 */
#include "run_program.hpp"

#include <stdexcept>
#include <utility>

namespace selftest {

platform::process::Child start_program(const std::vector<std::string>& argv, const std::vector<EnvChange>& env,
                                       const std::string& input) {
    platform::process::SpawnRequest request;
    // at() throws on an empty list, before begin() + 1 below could step past its end.
    request.program = argv.at(0);
    request.args.assign(argv.begin() + 1, argv.end());
    request.env = env;
    request.stdin_bytes = input;

    auto child = platform::process::start(request);
    if (!child) throw std::runtime_error("cannot run " + argv[0] + ": " + child.error().os.render());
    return std::move(child.value());
}

platform::process::ChildOutput run_program(const std::vector<std::string>& argv, const std::vector<EnvChange>& env,
                                           const std::string& input) {
    auto output = start_program(argv, env, input).finish();
    if (!output) throw std::runtime_error("cannot run " + argv[0] + ": " + output.error().os.render());
    return std::move(output.value());
}

}  // namespace selftest
