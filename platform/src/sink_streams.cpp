#include "sink_streams.hpp"

#include <version>

// Only where used: with libstdc++ the C streams carry the C++ streams, and
// <iostream> would bring its initialiser into every program, the platform
// library being one translation unit.
#if defined(_WIN32) || defined(_LIBCPP_VERSION)

#include <iostream>
#include <streambuf>

namespace platform::detail {
namespace {

class SinkBuffer : public std::streambuf {
public:
    SinkBuffer(StdioSink sink, int fd) : sink_(sink), fd_(fd) {}

protected:
    // Unbuffered: every write goes on at once, in order with the program's
    // direct writes to the descriptors.
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        sink_(fd_, std::string_view(data, static_cast<std::size_t>(size)));
        return size;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        sink_(fd_, std::string_view(&byte, 1));
        return c;
    }

private:
    StdioSink sink_;
    int fd_;
};

}  // namespace

void route_cpp_streams(StdioSink sink) {
    // Builds the standard streams now, should no initialiser have yet.
    static const std::ios_base::Init streams_ready;
    // Never destroyed: a static destructor may still print.
    static auto* const out = new SinkBuffer(sink, 1);
    static auto* const err = new SinkBuffer(sink, 2);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::clog.rdbuf(err);
}

}  // namespace platform::detail

#endif
