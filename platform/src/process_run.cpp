#include "platform/process.hpp"

// A whole run is a start and its finish on every system.
namespace platform::process {

Result<ChildOutput, RunError> run(const SpawnRequest& request) {
    auto child = start(request);
    if (!child) return child.error();
    return child.value().finish();
}

}  // namespace platform::process
