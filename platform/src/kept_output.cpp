/*
 * Bounds what is kept of a stream arriving in pieces. The head fills buffer_; the rest either sets
 * over_cap_ or passes through a ring of the latest bytes. finish() appends the ring, oldest byte
 * first, so it must follow the last take().
 */
#include "kept_output.hpp"

#include <algorithm>

namespace platform::process::detail {

void KeptOutput::take(std::string_view bytes) {
    const std::size_t first_part = past_ == Past::stop ? cap_ : cap_ / 2;
    const std::size_t room = first_part - std::min(first_part, buffer_.size());
    buffer_.append(bytes.substr(0, room));
    bytes.remove_prefix(std::min(room, bytes.size()));
    if (bytes.empty()) return;
    if (past_ == Past::stop) {
        over_cap_ = true;
        return;
    }
    keep_at_end(bytes);
}

void KeptOutput::keep_at_end(std::string_view bytes) {
    // An odd cap gives the ring the extra byte: 5 splits into 2 and 3.
    const std::size_t size = cap_ - cap_ / 2;
    if (size == 0) {
        dropped_ += bytes.size();
        return;
    }
    // What cannot stay in the ring at all is dropped at once.
    if (bytes.size() > size) {
        const std::size_t skipped = bytes.size() - size;
        // Everything held is older, so it goes too: 3 held and 5 arriving at size 3 drop 3 + 2.
        dropped_ += end_.size() + skipped;
        end_.assign(bytes.substr(skipped));
        end_start_ = 0;
        return;
    }
    // Fill the ring, then overwrite its oldest bytes.
    const std::size_t fill = std::min(size - end_.size(), bytes.size());
    end_.append(bytes.substr(0, fill));
    bytes.remove_prefix(fill);
    while (!bytes.empty()) {
        const std::size_t piece = std::min(size - end_start_, bytes.size());
        end_.replace(end_start_, piece, bytes.substr(0, piece));
        dropped_ += piece;
        bytes.remove_prefix(piece);
        end_start_ = (end_start_ + piece) % size;
    }
}

LeftOut KeptOutput::finish() {
    // Taken before the ring is appended, while buffer_.size() still marks the gap.
    const LeftOut left_out{dropped_ == 0 ? 0 : buffer_.size(), dropped_};
    buffer_.append(std::string_view(end_).substr(end_start_));
    buffer_.append(std::string_view(end_).substr(0, end_start_));
    end_.clear();
    end_.shrink_to_fit();
    end_start_ = 0;
    return left_out;
}

}  // namespace platform::process::detail
