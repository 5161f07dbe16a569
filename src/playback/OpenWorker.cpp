/*
 * A single thread takes jobs from a locked queue and runs them one at a time outside the lock, so
 * posting does not wait for a running job.
 */
#include "playback/OpenWorker.h"

#include <pthread.h>

namespace vorrata {

OpenWorker::OpenWorker() : mThread([this](std::stop_token stop) { run(stop); }) {}

OpenWorker::~OpenWorker() {
    {
        std::lock_guard lock(mMutex);
        // Emptied before the stop request, because the wait in run() still returns true after a
        // stop while jobs remain.
        mJobs.clear();
    }
    mThread.request_stop();
    mWake.notify_all();
}

void OpenWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(mMutex);
        mJobs.push_back(std::move(job));
    }
    mWake.notify_one();
}

void OpenWorker::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "player-open");
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mMutex);
            if (!mWake.wait(lock, stop, [this] { return !mJobs.empty(); })) {
                return;
            }
            job = std::move(mJobs.front());
            mJobs.pop_front();
        }
        job();
    }
}

} // namespace vorrata
