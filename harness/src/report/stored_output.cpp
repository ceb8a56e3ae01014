#include "harness/internal/stored_output.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "harness/internal/sink.hpp"
#include "platform/fs.hpp"
#include "text/pass_check.hpp"
#include "text/utf8.hpp"

namespace harness {
namespace {

constexpr std::size_t piece = std::size_t{64} << 10;
// The most bytes at the end of a piece that a decode cannot cut before it
// sees what follows (text::decodable_start).
constexpr std::size_t undecided = 3;

std::mutex shared_file_mutex;
std::weak_ptr<platform::AnonymousFile> shared_file;  // guarded by shared_file_mutex

}  // namespace

StoredOutput::StoredOutput(std::string bytes) : size_(bytes.size()) {
    if (bytes.empty()) return;
    const std::lock_guard lock(shared_file_mutex);
    file_ = shared_file.lock();
    if (!file_) {
        auto made = platform::AnonymousFile::create(platform::fs::temp_dir());
        if (made) file_ = std::make_shared<platform::AnonymousFile>(std::move(made.value()));
        shared_file = file_;
    }
    if (file_) {
        offset_ = file_->size();
        if (!file_->append(bytes)) return;
        file_.reset();
    }
    memory_ = std::move(bytes);
}

void StoredOutput::decoded_pieces(const std::function<void(std::string_view)>& take) const {
    std::string raw;  // what the last piece left undecided, then the next piece
    std::string decoded;
    text::PassSteps steps;
    for (std::uint64_t at = 0; at < size_;) {
        const std::size_t undecided_before = raw.size();
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece, size_ - at));
        raw.resize(undecided_before + want);
        if (file_) {
            const auto got = file_->read_at(offset_ + at, raw.data() + undecided_before, want);
            if (!got) throw OutputError("a case's output could not be read back: " + got.error().render());
            // The file is ours alone: shorter than what was written means lost.
            if (got.value() != want)
                throw OutputError("a case's output could not be read back: the file was cut short");
        } else {
            std::memcpy(raw.data() + undecided_before, memory_.data() + at, want);
        }
        at += want;
        const std::string_view ready = at == size_
                                           ? std::string_view(raw)
                                           : text::decodable_start(raw, raw.size() - std::min(raw.size(), undecided));
        decoded.clear();
        text::append_decoded(decoded, ready);
        if (!decoded.empty()) take(decoded);
        raw.erase(0, ready.size());
        steps.went(want);
    }
}

}  // namespace harness
