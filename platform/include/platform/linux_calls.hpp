#pragma once
// Whether the POSIX forms use the calls that only Linux and glibc offer: a
// pidfd for a child's exit, pipe2, a child subreaper, /proc, the processor
// affinity mask, fopencookie, closefrom as a spawn action, statx mount ids,
// the thread's kernel id and the signal abbreviations.
//
// Everywhere else (macOS, the BSDs, another C library) they take the
// portable stand-ins, and so does Linux when the build defines
// PRIMER_PORTABLE_POSIX (the CMake option of that name), so that the path a
// macOS build takes is built and tested here. On that path a run's
// containment is its child's process group alone: nothing is adopted, and
// the processes that hold a pipe cannot be named.

// __GLIBC__ comes from the C library's own headers: without one included
// first, a glibc build would silently take the portable path.
#include <climits>

#if defined(__linux__) && defined(__GLIBC__) && !defined(PRIMER_PORTABLE_POSIX)
#define PLATFORM_LINUX_CALLS 1
#else
#define PLATFORM_LINUX_CALLS 0
#endif
