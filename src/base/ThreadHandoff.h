#pragma once

// What one thread hands another through a queue the thread checker cannot see into (Qt's
// event queue, oneTBB's task scheduler: their locks and atomics live in libraries built without
// the checker), told to the checker at both ends: everything written before `handOver(key)` is
// seen by the thread that runs `takeOver(key)` after it. Without the checker all is empty.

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

// The hand-overs of work split among a pool's threads: what the splitting thread wrote before
// `fork()` is seen by each piece of work once it has begun (`Piece`), and what every piece
// wrote before it ended is seen by the splitting thread after `join()`. The pieces are not
// ordered among themselves by it, so the checker still sees two pieces that race.
class ForkJoin {
public:
    void fork() noexcept { handOver(&forkKey); }
    void join() const noexcept { takeOver(&mJoin); }

    /**
     * One piece of the work, from its start to its end on one thread: made first thing in the
     * piece's body, then told which work it belongs to (`of`).
     */
    class Piece {
    public:
        Piece() noexcept { takeOver(&forkKey); }
        ~Piece() {
            if (mJoin != nullptr) {
                handOver(mJoin);
            }
        }
        void of(const ForkJoin& work) noexcept { mJoin = &work.mJoin; }
        Piece(const Piece&) = delete;
        Piece& operator=(const Piece&) = delete;

    private:
        const char* mJoin = nullptr;
    };

private:
    // A piece takes over every fork before it reads anything: even where its work is named is
    // something the splitting thread wrote (the body that captured it). So all forks share one
    // key, and a piece sees a little more than its own fork wrote, never less.
    static inline char forkKey = 0;
    // Only its address counts.
    char mJoin = 0;
};

} // namespace vorrata
