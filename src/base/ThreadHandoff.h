#pragma once

// What one thread hands another through a queue the thread checker cannot see into (Qt's
// event queue: its locks live in a library built without the checker), told to the checker
// at both ends: everything written before `handOver(key)` is seen by the thread that runs
// `takeOver(key)` after it. Without the checker both are empty.

#if defined(__SANITIZE_THREAD__)
#define VORRATA_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VORRATA_THREAD_CHECKER 1
#endif
#endif

#ifdef VORRATA_THREAD_CHECKER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace vorrata {

inline void handOver([[maybe_unused]] const void* key) noexcept {
#ifdef VORRATA_THREAD_CHECKER
    __tsan_release(const_cast<void*>(key));
#endif
}

inline void takeOver([[maybe_unused]] const void* key) noexcept {
#ifdef VORRATA_THREAD_CHECKER
    __tsan_acquire(const_cast<void*>(key));
#endif
}

} // namespace vorrata
