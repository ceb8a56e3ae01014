#include "platform/stdio_route.hpp"

#include "sink_streams.hpp"

// The Windows C runtime offers no stream that hands its writes to a function,
// so here the C++ streams are routed instead: std::cout, std::cerr and
// std::clog reach the sink; printf and puts still go to the descriptors.
namespace platform {

Status route_stdio(StdioSink sink) {
    detail::route_cpp_streams(sink);
    return std::nullopt;
}

}  // namespace platform
