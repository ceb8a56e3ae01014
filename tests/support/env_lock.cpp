/*
 * Defines the mutex; lock_env blocks until free, and its holder unlocks on destruction.
 */
#include "env_lock.hpp"

namespace support {

std::mutex ENV_LOCK;

EnvLockHolder lock_env() { return EnvLockHolder(ENV_LOCK); }

}  // namespace support
