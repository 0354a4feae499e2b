#pragma once

namespace oskavin::test {

// True in a build with AddressSanitizer or ThreadSanitizer, whose bookkeeping
// makes every allocation and sync many times dearer: the endurance tests run a
// short form there, and their full length in the plain build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif
#else
inline constexpr bool sanitized = false;
#endif

} // namespace oskavin::test
