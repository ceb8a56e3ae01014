#pragma once
// What a case captured, held from its result to the end of the report. The
// end of a report may show every failed case's output, each as large as what
// is kept of the tool's two streams, so it waits in a file without a name in
// the temporary directory, not in memory: in memory only when that file
// cannot be made or written.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/anonymous_file.hpp"

namespace harness {

class StoredOutput {
public:
    StoredOutput() = default;
    explicit StoredOutput(std::string bytes);

    bool empty() const { return size_ == 0; }

    // The bytes decoded as UTF-8 (U+FFFD for invalid sequences), handed to
    // `take` a piece at a time, each piece whole characters. Throws
    // OutputError when the file cannot be read back.
    void decoded_pieces(const std::function<void(std::string_view)>& take) const;

private:
    // One file for every output stored while any of them lives: one
    // descriptor, however many cases fail.
    std::shared_ptr<platform::AnonymousFile> file_;
    std::uint64_t offset_ = 0;
    std::string memory_;
    std::uint64_t size_ = 0;
};

}  // namespace harness
