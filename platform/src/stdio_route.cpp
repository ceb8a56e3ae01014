#include "platform/stdio_route.hpp"

#include <stdio.h>

#include <cerrno>
#include <cstdint>

namespace platform {
namespace {

StdioSink routed_to = nullptr;

ssize_t write_to_sink(void* cookie, const char* data, size_t size) {
    routed_to(static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)), std::string_view(data, size));
    return static_cast<ssize_t>(size);
}

FILE* routed_stream(int fd) {
    cookie_io_functions_t functions{};
    functions.write = write_to_sink;
    FILE* stream = ::fopencookie(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), "w", functions);
    // Unbuffered, so what goes through the C streams lands exactly between
    // what the program writes to the descriptors directly.
    if (stream && ::setvbuf(stream, nullptr, _IONBF, 0) != 0) {
        ::fclose(stream);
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
        ::fclose(out);
        return error;
    }
    stdout = out;
    stderr = err;
    return std::nullopt;
}

}  // namespace platform
