#include "platform/inherited_children.hpp"

namespace platform::inherited_children {

// A run's job object holds exactly what that run started: whatever the
// program's parent started is never in it.
void keep_apart(char**, char**) {}

}  // namespace platform::inherited_children
