#pragma once

#include "playback/LoopClock.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace vorrata::test {

/**
 * A loop clock in virtual time: nothing happens until `advance`, which runs every task that
 * falls due on the way, in time order, each at its own instant.
 */
class ManualClock final : public LoopClock {
public:
    [[nodiscard]] Duration now() const noexcept override { return mNow; }

    void callAfter(std::chrono::milliseconds delay, QObject* context,
                   std::function<void()> task) override {
        mTasks.push_back(Task{mNow + delay, Duration(delay), mNextSequence++,
                              QPointer<QObject>(context), std::move(task)});
    }

    /** Moves time on by `step`, running what falls due. */
    void advance(Duration step) {
        const Duration end = mNow + step;
        for (;;) {
            auto due =
                std::min_element(mTasks.begin(), mTasks.end(), [](const auto& a, const auto& b) {
                    return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
                });
            if (due == mTasks.end() || due->due > end) {
                break;
            }
            Task task = std::move(*due);
            mTasks.erase(due);
            mNow = task.due;
            if (task.context) {
                task.run();
            }
        }
        mNow = end;
    }

    /** The delays the waiting tasks asked for, shortest first. */
    [[nodiscard]] std::vector<Duration> pendingDelays() const {
        std::vector<Duration> delays;
        for (const auto& task : mTasks) {
            delays.push_back(task.delay);
        }
        std::sort(delays.begin(), delays.end());
        return delays;
    }

private:
    struct Task {
        Duration due;
        Duration delay;
        uint64_t sequence = 0;
        QPointer<QObject> context;
        std::function<void()> run;
    };

    Duration mNow{};
    uint64_t mNextSequence = 0;
    std::vector<Task> mTasks;
};

} // namespace vorrata::test
