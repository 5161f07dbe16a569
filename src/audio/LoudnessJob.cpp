#include "audio/LoudnessJob.h"

#include "audio/LoudnessFileMeasurer.h"
#include "base/Log.h"
#include "database/DatabaseOwner.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace vorrata {
namespace {

// At most this many files are decoded at once: enough to keep a few cores busy, few enough
// that playback and the interface stay smooth while a large library is measured.
constexpr size_t kParallelMeasurements = 3;

// Counts are refreshed after every this many saves, so the progress display moves without
// a count query per song.
constexpr int64_t kCountEvery = 25;

template <class T> bool assign(T& field, const T& value) {
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

void nameThisThread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

// Measuring is background work: it may take every idle core, but yields to playback and the
// interface. Linux gives each thread its own nice value.
void lowerThisThreadsPriority() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

} // namespace

// Count refreshes run here, one after another, so the owner thread never waits for the
// database (a scan may hold it for seconds).
class LoudnessJob::CountWorker {
public:
    CountWorker()
        : mThread([this](std::stop_token stop) {
              nameThisThread("loudness-count");
              loop(stop);
          }) {}

    ~CountWorker() {
        mThread.request_stop();
        mThread.join();
    }

    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mMutex);
            mTasks.push_back(std::move(task));
        }
        mWake.notify_one();
    }

private:
    void loop(std::stop_token stop) {
        while (true) {
            std::function<void()> task;
            {
                std::unique_lock lock(mMutex);
                if (!mWake.wait(lock, stop, [this] { return !mTasks.empty(); })) {
                    return;
                }
                task = std::move(mTasks.front());
                mTasks.pop_front();
            }
            task();
        }
    }

    std::mutex mMutex; // guards mTasks
    std::condition_variable_any mWake;
    std::deque<std::function<void()>> mTasks;
    std::jthread mThread;
};

LoudnessJob::LoudnessJob(std::shared_ptr<DatabaseOwner> owner, PostToOwner postToOwner)
    : mOwner(std::move(owner)), mPostToOwner(std::move(postToOwner)),
      mObserved(std::make_shared<Observed>()), mCountWorker(std::make_unique<CountWorker>()) {}

LoudnessJob::~LoudnessJob() {
    // Stopped rather than awaited: a whole library may be left to measure. The running
    // measurements return within a buffer; mRun, the last member, is joined first, before
    // the members its posts use go away, and the posts that arrive later find the observed
    // values gone.
    mRun.request_stop();
}

void LoudnessJob::setOnChanged(std::function<void()> callback) {
    mObserved->onChanged = std::move(callback);
}

void LoudnessJob::publish(Change change) {
    mPostToOwner([observed = std::weak_ptr(mObserved), change = std::move(change)] {
        if (auto alive = observed.lock(); alive && change(*alive) && alive->onChanged) {
            alive->onChanged();
        }
    });
}

void LoudnessJob::start() {
    if (mObserved->isRunning) {
        return;
    }
    bool changed = assign(mObserved->isRunning, true);
    changed |= assign<int64_t>(mObserved->done, 0);
    changed |= assign<int64_t>(mObserved->total, 0);
    if (changed && mObserved->onChanged) {
        mObserved->onChanged();
    }
    if (mRun.joinable()) {
        mRun.join(); // the last run has posted its end and is returning
    }
    auto publishFromRun = [this](Change change) { publish(std::move(change)); };
    auto finishFromRun = [this, post = mPostToOwner, observed = std::weak_ptr(mObserved)] {
        post([this, observed] {
            // The job lives on the owner thread, so while its values exist, so does it.
            if (observed.lock()) {
                finish();
            }
        });
    };
    mRun = std::jthread(&LoudnessJob::run, mOwner, std::move(publishFromRun),
                        std::move(finishFromRun));
}

void LoudnessJob::cancel() {
    if (mObserved->isRunning) {
        mRun.request_stop();
    }
}

void LoudnessJob::finish() {
    if (assign(mObserved->isRunning, false) && mObserved->onChanged) {
        mObserved->onChanged();
    }
    refreshCounts();
}

void LoudnessJob::refreshCounts() {
    mCountWorker->post([this, owner = mOwner] {
        std::optional<LoudnessCounts> counts;
        try {
            counts = owner->store<LoudnessStore>().loudnessCounts();
        } catch (const std::exception& error) {
            log("LoudnessJob", std::string("counting failed: ") + error.what());
            return;
        }
        publish([counts = *counts](Observed& observed) { return assign(observed.counts, counts); });
    });
}

void LoudnessJob::run(std::stop_token stop, std::shared_ptr<DatabaseOwner> owner,
                      std::function<void(Change)> publish, std::function<void()> finish) {
    nameThisThread("loudness-job");
    lowerThisThreadsPriority();
    LibraryDatabase* database = nullptr;
    std::vector<LoudnessJobItem> items;
    try {
        database = &owner->database();
        items = LoudnessStore(*database).loudnessWork();
    } catch (const std::exception& error) {
        log("LoudnessJob", std::string("reading the work list failed: ") + error.what());
        finish();
        return;
    }
    const auto total = static_cast<int64_t>(items.size());
    publish([total](Observed& observed) { return assign(observed.total, total); });
    LoudnessStore store(*database);

    // Each finished measurement is replaced by at most one new one, in its slot, so no more
    // than kParallelMeasurements run at once. Only this thread touches the counters.
    std::mutex mutex; // guards finishedSlots
    std::condition_variable wake;
    std::vector<std::pair<size_t, bool>> finishedSlots; // slot, saved
    std::array<std::jthread, kParallelMeasurements> slots;
    size_t next = 0;
    size_t running = 0;
    auto addNext = [&](size_t slot) {
        if (next == items.size()) {
            return;
        }
        slots[slot] = std::jthread([&, slot, &item = items[next]] {
            nameThisThread("loudness-measure");
            lowerThisThreadsPriority();
            const bool saved = measureOne(item, store, stop);
            {
                std::lock_guard lock(mutex);
                finishedSlots.emplace_back(slot, saved);
            }
            wake.notify_one();
        });
        ++next;
        ++running;
    };
    for (size_t slot = 0; slot < slots.size(); ++slot) {
        addNext(slot);
    }

    int64_t finished = 0;
    int64_t saved = 0;
    while (running > 0) {
        std::pair<size_t, bool> result;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return !finishedSlots.empty(); });
            result = finishedSlots.front();
            finishedSlots.erase(finishedSlots.begin());
        }
        auto [slot, wasSaved] = result;
        slots[slot].join();
        --running;
        ++finished;
        publish([finished](Observed& observed) { return assign(observed.done, finished); });
        if (wasSaved && ++saved % kCountEvery == 0) {
            try {
                auto counts = store.loudnessCounts();
                publish([counts](Observed& observed) { return assign(observed.counts, counts); });
            } catch (const std::exception&) {
                // The next refresh catches up; progress display only.
                logCaught("LoudnessJob", "counting for the progress failed");
            }
        }
        if (!stop.stop_requested()) {
            addNext(slot);
        }
    }
    finish();
}

bool LoudnessJob::measureOne(const LoudnessJobItem& item, LoudnessStore& store,
                             std::stop_token stop) {
    if (stop.stop_requested()) {
        return false;
    }
    // A missing file stays pending: it may be on a drive that is not mounted right now.
    std::error_code error;
    if (!std::filesystem::exists(item.filePath, error)) {
        return false;
    }
    LoudnessResult result;
    try {
        result = LoudnessFileMeasurer::measure(item.filePath, stop);
    } catch (const LoudnessMeasureCancelled&) {
        // Not a failure: the song stays pending for the next run.
        return false;
    } catch (const std::exception&) {
        if (stop.stop_requested()) {
            return false;
        }
        // Saved without values under a current stamp, so an unreadable file is not decoded
        // again on every run, only once it changes.
        logCaught("LoudnessJob", "measuring " + item.filePath + " failed; stored as unmeasured");
        result = LoudnessResult{};
    }
    try {
        store.saveLoudness(item.id, result.integratedLufs, result.truePeakDb, item.fileSize,
                           item.lastModified);
        return true;
    } catch (const std::exception& saveError) {
        log("LoudnessJob", "save failed for " + item.id + ": " + saveError.what());
        return false;
    }
}

} // namespace vorrata
