#pragma once
// What is kept of one output stream of a child while it is read: at most
// the request's cap, however much the child writes (see ChildOutput).

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/process.hpp"

namespace platform::process::detail {

class KeptOutput {
public:
    enum class Past {
        stop,       // bytes past the cap are not kept, and over_cap() says so
        keep_ends,  // the first and the last half of the cap are kept, the middle dropped
    };

    KeptOutput(std::string& buffer, std::size_t cap, Past past) : buffer_(buffer), cap_(cap), past_(past) {}

    // Whatever was read next from the stream.
    void take(std::string_view bytes);

    // More than the cap was read (Past::stop only).
    bool over_cap() const { return over_cap_; }

    // Puts the kept end after the kept beginning and says what lies between.
    // Call once, after the last take().
    LeftOut finish();

private:
    void keep_at_end(std::string_view bytes);

    std::string& buffer_;
    const std::size_t cap_;
    const Past past_;
    bool over_cap_ = false;
    // Past::keep_ends: the last bytes read after the first half of the cap,
    // as a ring that starts at end_start_ once full.
    std::string end_;
    std::size_t end_start_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace platform::process::detail
