#pragma once
// The process-wide lock that serialises every case's use of the environment.

#include <mutex>

namespace support {

// Guards no data; it only orders the cases. A case that fails while holding it
// still releases it, and the next case takes it as usual.
extern std::mutex ENV_LOCK;

using EnvLockHolder = std::unique_lock<std::mutex>;

EnvLockHolder lock_env();

}  // namespace support
