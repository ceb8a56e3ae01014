#include "run_program.hpp"

#include <stdexcept>

#include "platform/process.hpp"

namespace selftest {

// The program's own process runner: the tests drive children exactly the way
// the program under test does.
ProgramRun run_program(const std::vector<std::string>& argv, const std::vector<EnvChange>& env,
                       const std::string& input) {
    platform::process::SpawnRequest request;
    request.program = argv.at(0);
    request.args.assign(argv.begin() + 1, argv.end());
    for (const auto& change : env) request.env.push_back({change.name, change.value});
    request.stdin_bytes = input;

    auto child = platform::process::run(request);
    if (!child) throw std::runtime_error("cannot run " + argv[0] + ": " + child.error().os.render());
    ProgramRun run;
    const auto& status = child.value().status;
    if (status.kind == platform::process::WaitStatus::Kind::exited) run.exit_code = status.code;
    else run.signal = status.code;
    run.out = std::move(child.value().out);
    run.err = std::move(child.value().err);
    return run;
}

}  // namespace selftest
