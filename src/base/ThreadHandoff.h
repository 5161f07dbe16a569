#pragma once

// What one thread hands another through a queue the thread checker cannot see into (Qt's
// event queue, oneTBB's task scheduler: their locks and atomics live in libraries built without
// the checker), told to the checker at both ends: everything written before `handOver(key)` is
// seen by the thread that runs `takeOver(key)` after it. Without the checker all is empty.

#include <type_traits>
#include <utility>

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

// A functor to run on another thread through a queue that moves it into storage of its own
// (QMetaObject::invokeMethod): each move and copy ends with a hand-over, the call begins with
// the take-over and ends with a hand-over, and the end begins with a take-over, so the checker
// sees the functor, and what the posting thread wrote before, arrive where it runs, and the run
// done wherever the functor ends. Made by `handedOver(functor)`.
template <class Functor> class HandedOver {
public:
    explicit HandedOver(Functor functor) : mFunctor(std::move(functor)) { handOver(this); }
    HandedOver(HandedOver&& other) noexcept : mFunctor(std::move(other.mFunctor)) {
        handOver(this);
    }
    HandedOver(const HandedOver& other) : mFunctor(other.mFunctor) { handOver(this); }
    HandedOver& operator=(const HandedOver&) = delete;
    HandedOver& operator=(HandedOver&&) = delete;
    ~HandedOver() { takeOver(this); }

    decltype(auto) operator()() {
        takeOver(this);
        // Whichever thread lets go of the queue's storage last ends the functor: after the run,
        // it may be the posting thread.
        const Ran ran{this};
        return mFunctor();
    }

private:
    struct Ran {
        const void* key;
        ~Ran() { handOver(key); }
    };
    Functor mFunctor;
};

template <class Functor> HandedOver<std::decay_t<Functor>> handedOver(Functor&& functor) {
    return HandedOver<std::decay_t<Functor>>(std::forward<Functor>(functor));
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
