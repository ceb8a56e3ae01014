#pragma once
// Text for a sink, gathered and written in one piece unless it grows long:
// then a piece at a time as it grows, so that a report that shows large
// outputs is never held whole.

#include <cstddef>
#include <string>
#include <string_view>

#include "harness/internal/sink.hpp"

namespace harness::report {

class PiecewiseWrite {
public:
    explicit PiecewiseWrite(Sink& out) : out_(out) {}

    void append(std::string_view text) {
        pending_ += text;
        if (pending_.size() >= piece) flush();
    }
    // Writes what is left.
    void finish() {
        if (!pending_.empty()) flush();
    }

private:
    static constexpr std::size_t piece = std::size_t{64} << 10;

    void flush() {
        out_.write(pending_);
        pending_.clear();
    }

    Sink& out_;
    std::string pending_;
};

}  // namespace harness::report
