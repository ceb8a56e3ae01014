#include "platform/stdio_route.hpp"

#include <iostream>
#include <streambuf>

// The Windows C runtime offers no stream that hands its writes to a function,
// so here the C++ streams are routed instead: std::cout, std::cerr and
// std::clog reach the sink; printf and puts still go to the descriptors.
namespace platform {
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

Status route_stdio(StdioSink sink) {
    // Builds the standard streams now, should no initialiser have yet.
    static const std::ios_base::Init streams_ready;
    // Never destroyed: a static destructor may still print.
    static auto* const out = new SinkBuffer(sink, 1);
    static auto* const err = new SinkBuffer(sink, 2);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::clog.rdbuf(err);
    return std::nullopt;
}

}  // namespace platform
