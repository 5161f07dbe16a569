#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vorrata {

/**
 * One thread that runs the player's file opens in the order they were asked for, so that a
 * slow or sleeping disk, or a file scanned for its length, never holds up the thread that
 * asked. Jobs report back on their own (the player queues a call to its thread).
 *
 * `post` from one thread; the destructor drops jobs not yet begun and waits for the
 * running one, which cannot be interrupted.
 */
class OpenWorker {
public:
    OpenWorker();
    ~OpenWorker();
    OpenWorker(const OpenWorker&) = delete;
    OpenWorker& operator=(const OpenWorker&) = delete;

    /** Runs `job` on the worker after every job posted before it. */
    void post(std::function<void()> job);

private:
    void run(std::stop_token stop);

    std::mutex mMutex;
    std::condition_variable_any mWake;
    std::deque<std::function<void()>> mJobs;
    std::jthread mThread; // last: it uses everything above
};

} // namespace vorrata
