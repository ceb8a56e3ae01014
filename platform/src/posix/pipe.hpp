#pragma once
// Pipes that no child inherits unless it is handed an end, and the three
// that stand for a child's standard streams.

#include "platform/file_descriptor.hpp"
#include "platform/os_error.hpp"

namespace platform::process::detail {

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

// Both ends close-on-exec before any other thread can start a child, and
// above 0, 1 and 2.
Result<Pipe> make_pipe();

Status set_nonblocking(const FileDescriptor& fd);

// The child's standard streams as pipes to this process; all closed when the
// child shares this process's own.
struct StreamPipes {
    Pipe in, out, err;
};

// Our ends never block: one thread feeds and drains all three (exchange()).
Result<StreamPipes> make_stream_pipes();

}  // namespace platform::process::detail
