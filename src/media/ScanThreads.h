#pragma once

// The threads a scan runs on, and the one shape its parallel work takes: runs of files claimed
// in order, read on any thread, taken up in order, finished on any thread and ended in order. Used
// by LibraryScanner alone. oneTBB hands the work between its threads out of the thread checker's
// sight, so each hand-over is told to the checker here; the scan's own code needs no thread code of
// its own.
#include "base/ThreadHandoff.h"

#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace vorrata {

// The processors this process may run on, which may be fewer than the machine has.
inline unsigned usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) {
        return std::max(1u, std::thread::hardware_concurrency());
    }
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// The machine's processors, at most `most`.
inline unsigned machineProcessors(unsigned most) {
    return std::clamp(std::thread::hardware_concurrency(), 1u, most);
}

/** One piece of the work: `count` items from `first`, and what the stages make of them. */
template <class Made> struct ScanRun {
    size_t first = 0;
    size_t count = 0;
    Made made;
};

/**
 * A scan's own threads: work run here splits only among them, never onto the caller's other
 * pools.
 */
class ScanThreads {
public:
    explicit ScanThreads(unsigned threads) : mArena(static_cast<int>(std::max(1u, threads))) {}

    template <class Work> auto run(Work&& work) { return mArena.execute(std::forward<Work>(work)); }

    /** `work`, and beside it `meanwhile` when given; returns once both have. */
    void runBeside(const std::function<void()>& work, const std::function<void()>& meanwhile) {
        ForkJoin both;
        const auto first = [&] {
            ForkJoin::Piece piece;
            piece.of(both);
            work();
        };
        const auto second = [&] {
            ForkJoin::Piece piece;
            piece.of(both);
            meanwhile();
        };
        both.fork();
        mArena.execute([&] {
            if (meanwhile) {
                tbb::parallel_invoke(first, second);
            } else {
                first();
            }
        });
        both.join();
    }

    /**
     * Items 0 … `items` − 1 in runs of at most `perRun`, at most `ahead` runs (two at least) on
     * their way at once: `read(run, local)` on any thread, with that thread's own `Local`;
     * `takeUp(run)` one run at a time in order; `finish(run)` on any thread; `end(run)` one run
     * at a time in order. A run's place is used again once it has ended, so `end` lets go of
     * what the run holds that must not stay.
     */
    template <class Made, class Local, class Read, class TakeUp, class Finish, class End>
    void runInOrder(size_t items, size_t perRun, size_t ahead, Read read, TakeUp takeUp,
                    Finish finish, End end) {
        using Run = ScanRun<Made>;
        const size_t runs = (items + perRun - 1) / perRun;
        if (runs == 0) {
            return;
        }
        const size_t tokens = std::max<size_t>(2, std::min(runs, ahead));
        std::vector<Run> ring(tokens);
        tbb::enumerable_thread_specific<Local> locals;
        size_t claimed = 0;
        size_t started = 0;
        // Each stage's turn with a run tells the checker what it takes over: what the stages
        // before did with the run, what this stage did with the runs before (a serial stage's
        // key), and what the calling thread did before the pipeline.
        ForkJoin pipeline;
        const char claimKey = 0;
        const char takeUpKey = 0;
        const char endKey = 0;
        struct Turn {
            ForkJoin::Piece piece; // first of all
            const void* stage;
            Run* run = nullptr;
            Turn(const ForkJoin& pipeline, const void* stage, Run* run = nullptr) : stage(stage) {
                piece.of(pipeline);
                if (stage != nullptr) {
                    takeOver(stage);
                }
                take(run);
            }
            void take(Run* taken) {
                run = taken;
                takeOver(run);
            }
            ~Turn() {
                if (stage != nullptr) {
                    handOver(stage);
                }
                handOver(run);
            }
            Turn(const Turn&) = delete;
            Turn& operator=(const Turn&) = delete;
        };
        // The stages are made before the fork, as the workers read them.
        const auto stages =
            tbb::make_filter<void, Run*>(tbb::filter_mode::serial_in_order,
                                         [&](tbb::flow_control& control) -> Run* {
                                             Turn turn(pipeline, &claimKey);
                                             Run* run = &ring[started % ring.size()];
                                             turn.take(run);
                                             if (claimed == items) {
                                                 control.stop();
                                                 return nullptr;
                                             }
                                             ++started;
                                             run->first = claimed;
                                             run->count = std::min(perRun, items - claimed);
                                             claimed += run->count;
                                             return run;
                                         }) &
            tbb::make_filter<Run*, Run*>(tbb::filter_mode::parallel,
                                         [&](Run* run) {
                                             const Turn turn(pipeline, nullptr, run);
                                             read(*run, locals.local());
                                             return run;
                                         }) &
            tbb::make_filter<Run*, Run*>(tbb::filter_mode::serial_in_order,
                                         [&](Run* run) {
                                             const Turn turn(pipeline, &takeUpKey, run);
                                             takeUp(*run);
                                             return run;
                                         }) &
            tbb::make_filter<Run*, Run*>(tbb::filter_mode::parallel,
                                         [&](Run* run) {
                                             const Turn turn(pipeline, nullptr, run);
                                             finish(*run);
                                             return run;
                                         }) &
            tbb::make_filter<Run*, void>(tbb::filter_mode::serial_in_order, [&](Run* run) {
                const Turn turn(pipeline, &endKey, run);
                end(*run);
            });
        pipeline.fork();
        mArena.execute([&] { tbb::parallel_pipeline(tokens, stages); });
        pipeline.join();
    }

private:
    tbb::task_arena mArena;
};

} // namespace vorrata
