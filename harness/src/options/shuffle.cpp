#include <cstdint>
#include <string>
#include <utility>

#include "harness/internal/selection.hpp"

namespace harness {

namespace {

void append_le(std::string& bytes, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t hash(const std::string& bytes) { return siphash13(bytes.data(), bytes.size()); }

// Mixes every selected name into the order, so the same seed gives another
// order for another selection while the same selection always gives the same.
std::uint64_t names_hash(const std::vector<TestDescriptor>& cases) {
    std::string bytes;
    append_le(bytes, cases.size());
    for (const TestDescriptor& test : cases) {
        append_le(bytes, 2);
        bytes.append(test.name);
        bytes.push_back(static_cast<char>(0xFF));
        append_le(bytes, 0);
    }
    return hash(bytes);
}

}  // namespace

void shuffle_cases(std::vector<TestDescriptor>& cases, std::uint64_t seed) {
    const std::uint64_t extra = names_hash(cases);
    std::uint64_t state = seed;
    const std::size_t count = cases.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::string block;
        append_le(block, state);
        append_le(block, extra);
        state = hash(block);
        const std::size_t j = i + static_cast<std::size_t>(state % (count - i));
        std::swap(cases[i], cases[j]);
    }
}

}  // namespace harness
