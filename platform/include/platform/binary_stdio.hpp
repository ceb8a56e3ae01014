#pragma once
// Standard streams that pass bytes through unchanged.

namespace platform {

// The C runtime's stdin, stdout and stderr read and write bytes as they are:
// on Windows they would otherwise turn "\r\n" into "\n" on the way in, "\n"
// into "\r\n" on the way out, and stop reading at a Ctrl-Z. Elsewhere they
// already do.
void use_binary_stdio();

}  // namespace platform
