// Whether this build runs under AddressSanitizer or ThreadSanitizer, which map terabytes of shadow
// memory: a limit on a process's address space would stop it at once; and whether it runs under
// ThreadSanitizer, which follows no thread that a forked process starts.
#pragma once

// GCC names a sanitizer by a macro of its own, clang by a feature.
#if defined(__has_feature)
#define TALVORIN_HAS_FEATURE(feature) __has_feature(feature)
#else
#define TALVORIN_HAS_FEATURE(feature) 0
#endif

namespace talvorin {

#if defined(__SANITIZE_THREAD__) || TALVORIN_HAS_FEATURE(thread_sanitizer)
inline constexpr bool kThreadSanitized = true;
#else
inline constexpr bool kThreadSanitized = false;
#endif

#if defined(__SANITIZE_ADDRESS__) || TALVORIN_HAS_FEATURE(address_sanitizer) || TALVORIN_HAS_FEATURE(memory_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = kThreadSanitized;
#endif

}  // namespace talvorin
