#include "platform/io_seam.hpp"

#include <unistd.h>

#include <atomic>

namespace platform::io_seam {
namespace {

// Atomic, so that a test that replaces the calls races with nothing that a
// thread checker would see; a relaxed load costs nothing next to the call.
std::atomic<ReadCall> read_call{nullptr};
std::atomic<WriteCall> write_call{nullptr};

}  // namespace

ssize_t read(int fd, void* buffer, std::size_t size) {
    const ReadCall call = read_call.load(std::memory_order_relaxed);
    return call ? call(fd, buffer, size) : ::read(fd, buffer, size);
}

ssize_t write(int fd, const void* buffer, std::size_t size) {
    const WriteCall call = write_call.load(std::memory_order_relaxed);
    return call ? call(fd, buffer, size) : ::write(fd, buffer, size);
}

Replacement::Replacement(ReadCall read_call_in_place, WriteCall write_call_in_place) {
    read_call.store(read_call_in_place, std::memory_order_relaxed);
    write_call.store(write_call_in_place, std::memory_order_relaxed);
}

Replacement::~Replacement() {
    read_call.store(nullptr, std::memory_order_relaxed);
    write_call.store(nullptr, std::memory_order_relaxed);
}

}  // namespace platform::io_seam
