/*
 * Stops the C runtime from translating line endings on the three standard streams.
 */
#include "platform/binary_stdio.hpp"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <initializer_list>

namespace platform {

void use_binary_stdio() {
    for (FILE* stream : {stdin, stdout, stderr}) (void)::_setmode(::_fileno(stream), _O_BINARY);
}

}  // namespace platform
