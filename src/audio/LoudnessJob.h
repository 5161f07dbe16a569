#pragma once

#include "database/LoudnessStore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

namespace vorrata {

class DatabaseOwner;

/**
 * Measures, in the background, every song of the library whose stored loudness is missing or
 * stale, and stores the results, so that normalisation has a loudness and a peak for each
 * song. A run reads the work list once, measures at most three files at a time, saves each
 * result under the file stamp it was listed with, and publishes its progress.
 *
 * The job belongs to its owner's thread (the main thread in the application): every public
 * method is called there, the observed values are read there, and every change of them is
 * made there, through `postToOwner`, followed by the change callback. Destroying the job
 * stops a run and waits for its measurements to return.
 */
class LoudnessJob final {
public:
    /** Runs a task on the owner's thread, later, in the order posted. Any thread calls it. */
    using PostToOwner = std::function<void(std::function<void()>)>;

    /**
     * A job over the library of `owner`, which its runs hold, idle, with every count 0. Never
     * throws but bad_alloc.
     */
    LoudnessJob(std::shared_ptr<DatabaseOwner> owner, PostToOwner postToOwner);
    ~LoudnessJob();

    LoudnessJob(const LoudnessJob&) = delete;
    LoudnessJob& operator=(const LoudnessJob&) = delete;

    /**
     * Starts a run unless one is running: sets isRunning, resets done and total to 0 and
     * measures on background threads. Owner thread.
     */
    void start();

    /**
     * Stops the current run: running measurements stop within one decoded buffer without
     * saving, no new ones start, and the run ends once they have returned. Songs not reached
     * stay listed for the next run. Nothing when idle. Owner thread.
     */
    void cancel();

    /**
     * Reads the measured and pending counts on a background thread and publishes them; a
     * failure leaves both as they were. Owner thread.
     */
    void refreshCounts();

    /** Owner thread: whether a run is in progress. */
    [[nodiscard]] bool isRunning() const noexcept { return mObserved->isRunning; }
    /** Owner thread: songs finished in the current or last run, saved or not. */
    [[nodiscard]] int64_t done() const noexcept { return mObserved->done; }
    /** Owner thread: the size of the current or last run's work list. */
    [[nodiscard]] int64_t total() const noexcept { return mObserved->total; }
    /** Owner thread: songs whose stored loudness is current, as last counted. */
    [[nodiscard]] int64_t measured() const noexcept { return mObserved->counts.measured; }
    /** Owner thread: all songs minus measured, as last counted. */
    [[nodiscard]] int64_t pending() const noexcept { return mObserved->counts.pending; }

    /** Owner thread: `callback` runs on the owner thread after any observed value changed. */
    void setOnChanged(std::function<void()> callback);

private:
    // The observed values. Owned by the job alone; tasks posted to the owner reach them
    // through weak pointers, so a task that arrives after the job is gone does nothing.
    struct Observed {
        bool isRunning = false;
        int64_t done = 0;
        int64_t total = 0;
        LoudnessCounts counts;
        std::function<void()> onChanged;
    };
    class CountWorker;

    using Change = std::function<bool(Observed&)>;

    static void run(std::stop_token stop, std::shared_ptr<DatabaseOwner> owner,
                    std::function<void(Change)> publish, std::function<void()> finish);
    static bool measureOne(const LoudnessJobItem& item, LoudnessStore& store, std::stop_token stop);
    void publish(Change change);
    void finish();

    std::shared_ptr<DatabaseOwner> mOwner;
    PostToOwner mPostToOwner;
    std::shared_ptr<Observed> mObserved;
    std::unique_ptr<CountWorker> mCountWorker;
    // The current or last run; its stop source cancels it. Declared last so that it is
    // joined before the members it posts through are destroyed.
    std::jthread mRun;
};

} // namespace vorrata
