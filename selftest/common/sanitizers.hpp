#pragma once
// Whether this test program was built with a sanitizer, whose runtime
// reserves terabytes of address space and needs stack of its own: tests that
// limit either skip themselves there.

namespace selftest {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool under_sanitizer = true;
#elif defined(__has_feature)
inline constexpr bool under_sanitizer =
    __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer);
#else
inline constexpr bool under_sanitizer = false;
#endif

}  // namespace selftest
