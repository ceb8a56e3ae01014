#pragma once
// The read and write calls that platform's own transfer loops make (write_all
// and the file readers), held where a test can replace them. The programs are
// linked statically, so no preloaded library can reach these calls to make
// them transfer less than asked or be interrupted; a test puts its own in
// place instead.

#include <sys/types.h>

#include <cstddef>

namespace platform::io_seam {

using ReadCall = ssize_t (*)(int fd, void* buffer, std::size_t size);
using WriteCall = ssize_t (*)(int fd, const void* buffer, std::size_t size);

// The call in place: the system's unless a Replacement lives.
ssize_t read(int fd, void* buffer, std::size_t size);
ssize_t write(int fd, const void* buffer, std::size_t size);

// Puts the given calls in place for its lifetime (null keeps the system's),
// for every thread. Only for tests, one at a time.
class Replacement {
public:
    Replacement(ReadCall read_call, WriteCall write_call);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
};

}  // namespace platform::io_seam
