/*
 * Tells whether a descriptor is a terminal; a failed isatty() counts as no.
 */
#include "platform/console.hpp"

#include <unistd.h>

namespace platform {

bool is_console(int fd) { return ::isatty(fd) == 1; }

}  // namespace platform
