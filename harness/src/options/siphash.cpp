#include <bit>
#include <cstdint>
#include <cstring>

#include "harness/internal/selection.hpp"

namespace harness {

namespace {

struct SipState {
    // The initialisation constants XORed with a key of zero leave them as they are.
    std::uint64_t v0 = 0x736f6d6570736575ULL;
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void compress(std::uint64_t block) {
        v3 ^= block;
        round();
        v0 ^= block;
    }
};

std::uint64_t load_le(const unsigned char* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
    return value;
}

}  // namespace

std::uint64_t siphash13(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    SipState state;
    const std::size_t whole = size - size % 8;
    for (std::size_t offset = 0; offset < whole; offset += 8) state.compress(load_le(bytes + offset, 8));
    // The last block carries the length's low byte on top of the leftover bytes.
    state.compress(load_le(bytes + whole, size % 8) | (std::uint64_t{size & 0xFF} << 56));

    state.v2 ^= 0xFF;
    for (int i = 0; i < 3; ++i) state.round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

}  // namespace harness
