/*
 * Files each finished case into the run's totals: one counter goes up and, except for a bench, the
 * case's output joins the list for its kind of outcome.
 */
#include "harness/outcome.hpp"

namespace harness {

// Records keep the address of `desc`, so the descriptor must live as long as they are read.
void RunState::count(const TestDescriptor& desc, const Outcome& outcome, std::string captured) {
    switch (outcome.kind) {
        case Outcome::Kind::ok:
            ++passed;
            successes.push_back({&desc, std::move(captured)});
            break;
        case Outcome::Kind::failed:
            ++failed;
            failures.push_back({&desc, std::move(captured)});
            break;
        case Outcome::Kind::failed_with_message:
            ++failed;
            // The message becomes part of the output, so section() prints a block even for a case
            // that wrote nothing.
            captured += "note: " + outcome.text;
            failures.push_back({&desc, std::move(captured)});
            break;
        case Outcome::Kind::ignored:
            ++ignored;
            ignores.push_back({&desc, std::move(captured)});
            break;
        case Outcome::Kind::bench: ++measured; break;
        case Outcome::Kind::time_failed:
            ++failed;
            time_failures.push_back({&desc, std::move(captured)});
            break;
    }
}

}  // namespace harness
