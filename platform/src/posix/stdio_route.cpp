#include "platform/stdio_route.hpp"

#include "platform/linux_calls.hpp"

// funopen is the BSDs' and macOS's stream over functions, as fopencookie is
// glibc's; on Linux libbsd has it, so that this path is built and tested
// there too.
#if PLATFORM_LINUX_CALLS || !defined(__linux__)
#include <stdio.h>
#else
#include <bsd/stdio.h>
#endif

#include <cerrno>
#include <version>

#include "sink_streams.hpp"

namespace platform {
namespace {

StdioSink routed_to = nullptr;

// The descriptor that each routed stream stands for: a stream's cookie points
// at its entry here, which outlives every stream.
int descriptor_numbers[] = {0, 1, 2};

#if PLATFORM_LINUX_CALLS
ssize_t write_to_sink(void* cookie, const char* data, size_t size) {
    routed_to(*static_cast<const int*>(cookie), std::string_view(data, size));
    return static_cast<ssize_t>(size);
}

FILE* open_writer(int* cookie) {
    cookie_io_functions_t functions{};
    functions.write = write_to_sink;
    return ::fopencookie(cookie, "w", functions);
}
#else
int write_to_sink(void* cookie, const char* data, int size) {
    routed_to(*static_cast<const int*>(cookie), std::string_view(data, static_cast<std::size_t>(size)));
    return size;
}

FILE* open_writer(int* cookie) { return ::funopen(cookie, nullptr, write_to_sink, nullptr, nullptr); }
#endif

FILE* routed_stream(int fd) {
    FILE* stream = open_writer(&descriptor_numbers[fd]);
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
#if defined(_LIBCPP_VERSION)
    // libc++ built its C++ streams over the C streams before this ran, in
    // its own initialiser (macOS's too): they are routed themselves.
    detail::route_cpp_streams(sink);
#endif
    return std::nullopt;
}

}  // namespace platform
