#include "platform/stdio_route.hpp"

#include <stdio.h>

#include <cerrno>

namespace platform {
namespace {

StdioSink routed_to = nullptr;

// The descriptor that each routed stream stands for: a stream's cookie points
// at its entry here, which outlives every stream.
int descriptor_numbers[] = {0, 1, 2};

ssize_t write_to_sink(void* cookie, const char* data, size_t size) {
    routed_to(*static_cast<const int*>(cookie), std::string_view(data, size));
    return static_cast<ssize_t>(size);
}

FILE* routed_stream(int fd) {
    cookie_io_functions_t functions{};
    functions.write = write_to_sink;
    FILE* stream = ::fopencookie(&descriptor_numbers[fd], "w", functions);
    // Unbuffered, so what goes through the C streams lands exactly between
    // what the program writes to the descriptors directly.
    if (stream && ::setvbuf(stream, nullptr, _IONBF, 0) != 0) {
        (void)::fclose(stream);  // unused and unwritten: nothing of ours to lose
        return nullptr;
    }
    return stream;
}

}  // namespace

Status route_stdio(StdioSink sink) {
    routed_to = sink;
    FILE* out = routed_stream(1);
    if (!out) return OsError::last();
    FILE* err = routed_stream(2);
    if (!err) {
        const OsError error = OsError::last();
        (void)::fclose(out);  // unused and unwritten: nothing of ours to lose
        return error;
    }
    stdout = out;
    stderr = err;
    return std::nullopt;
}

}  // namespace platform
