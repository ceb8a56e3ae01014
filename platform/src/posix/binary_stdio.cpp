#include "platform/binary_stdio.hpp"

namespace platform {

void use_binary_stdio() {}

}  // namespace platform
