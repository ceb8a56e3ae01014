#pragma once
// The call a tree removal makes to remove each entry, held where a test can
// replace it: to answer as another system does (EPERM, not EISDIR, for a
// directory), or to change the tree at a chosen step of the removal, as a
// tool still running beside it could, with no thread and no waiting.

namespace platform::removal_seam {

using UnlinkCall = int (*)(int dir, const char* name, int flags);

// The call in place: unlinkat unless a Replacement lives. On the portable
// path built on Linux it answers EPERM where the system answers EISDIR, as
// macOS and the BSDs do, so that their path is the one tested there.
int unlinkat(int dir, const char* name, int flags);

// The system's unlinkat, for a replacement to pass a call on to.
int system_unlinkat(int dir, const char* name, int flags);

// Puts `call` in place for its lifetime, for every thread. Only for tests,
// one at a time.
class Replacement {
public:
    explicit Replacement(UnlinkCall call);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
};

}  // namespace platform::removal_seam
