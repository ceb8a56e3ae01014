#pragma once
// Where reports and logs go. A failed write throws OutputError; the entry turns
// it into an "error: " line and exit status 101.

#include <stdexcept>
#include <string>
#include <string_view>

namespace harness {

struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;  // what(): the error's diagnostic form
};

class Sink {
public:
    virtual ~Sink() = default;
    // Writes all of `bytes` at once and flushes them.
    virtual void write(std::string_view bytes) = 0;
};

// Writes straight to a file descriptor, unbuffered, so every report line is
// visible the moment it is written.
class FdSink final : public Sink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override;

private:
    int fd_;
};

}  // namespace harness
