#include "lyrics/LyricsJob.h"

#include "base/Log.h"
#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/LyricsReadStore.h"
#include "database/LyricsResultStore.h"
#include "database/SettingsStore.h"
#include "library/RandomSource.h"
#include "lyrics/LyricsPass.h"
#include "lyrics/LyricsPriorityQueue.h"
#include "lyrics/LyricsSidecar.h"
#include "lyrics/TimerSleep.h"
#include "net/QtHttpTransport.h"

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <qcoro/qcorofuture.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace vorrata {

namespace {

constexpr std::string_view kComponent = "LyricsJob";
constexpr auto kJoinBound = std::chrono::seconds(5);

int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

LyricsJobEnvironment LyricsJobEnvironment::forLibrary(std::shared_ptr<DatabaseOwner> owner) {
    LyricsJobEnvironment environment;
    environment.openDatabase = [owner] {
        return std::shared_ptr<LibraryDatabase>(owner, &owner->database());
    };
    environment.openReader = [owner] {
        // A pass reads the candidate pages of the whole library, once: through a mapping, every
        // page it touched would stay counted as the program's memory for the life of the reader;
        // plain reads go through SQLite's small page cache instead.
        auto reader = owner->reader();
        reader->unmapFile();
        return reader;
    };
    return environment;
}

// The main-thread end of the pass's progress. The worker posts through it only while it is open;
// closing it (first thing in the job's destructor) drops what was posted, which also releases a
// pass awaiting one of its events.
class LyricsJob::Inbox {
public:
    explicit Inbox(QObject* target) : mTarget(target) {}

    /** Runs `apply` on the target's thread; false when the inbox is closed. Any thread. */
    bool post(std::function<void()> apply) {
        std::lock_guard lock(mMutex);
        if (mTarget == nullptr) {
            return false;
        }
        QMetaObject::invokeMethod(mTarget, std::move(apply), Qt::QueuedConnection);
        return true;
    }

    /** Completes once `apply` ran on the target's thread, or was dropped. Worker thread. */
    static QCoro::Task<void> await(std::shared_ptr<Inbox> inbox, std::function<void()> apply) {
        QFuture<void> future;
        bool posted = false;
        {
            // Only the posted call may hold the promise: when the job drops that call unrun,
            // the promise goes with it and finishes the future, which lets the pass go on.
            // Kept in this frame too, it would leave the pass waiting for good.
            auto promise = std::make_shared<QPromise<void>>();
            future = promise->future();
            promise->start();
            posted = inbox->post([promise = std::move(promise), apply = std::move(apply)] {
                apply();
                promise->finish();
            });
        }
        if (posted) {
            co_await future;
        }
    }

    void close() {
        std::lock_guard lock(mMutex);
        mTarget = nullptr;
    }

    // Counts the passes alive on the worker, so the destructor can let them end before it stops
    // the worker's event loop.
    void passStarted() {
        std::lock_guard lock(mMutex);
        ++mPasses;
    }
    void passEnded() {
        {
            std::lock_guard lock(mMutex);
            --mPasses;
        }
        mIdle.notify_all();
    }
    bool waitForPasses(std::chrono::milliseconds bound) {
        std::unique_lock lock(mMutex);
        return mIdle.wait_for(lock, bound, [this] { return mPasses == 0; });
    }

private:
    std::mutex mMutex; // guards mTarget and mPasses
    std::condition_variable mIdle;
    QObject* mTarget;
    int mPasses = 0;
};

LyricsJob::LyricsJob(LyricsJobEnvironment environment, QObject* parent)
    : QObject(parent), mQueue(std::make_shared<LyricsPriorityQueue>()),
      mThread(std::make_unique<QThread>()) {
    if (!environment.readSidecar) {
        environment.readSidecar = readLyricsSidecar;
    }
    if (!environment.now) {
        environment.now = secondsNow;
    }
    if (!environment.makeRandom) {
        environment.makeRandom = makeSystemRandom;
    }
    if (!environment.sleep) {
        environment.sleep = timerSleep;
    }
    mEnvironment = std::make_shared<const LyricsJobEnvironment>(std::move(environment));
    mInbox = std::make_shared<Inbox>(this);
    mThread->setObjectName(QStringLiteral("lyrics-pass"));
    mWorker = new QObject;
    mWorker->moveToThread(mThread.get());
    connect(mThread.get(), &QThread::finished, mWorker, &QObject::deleteLater);
    mThread->start(QThread::LowPriority);
}

LyricsJob::~LyricsJob() {
    mStop.request_stop();
    mInbox->close();
    // Drop what the worker already posted; that also releases a pass awaiting an event.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    if (!mInbox->waitForPasses(kJoinBound)) {
        log(kComponent, "a lyrics pass did not stop in time");
    }
    mThread->quit();
    if (!mThread->wait(
            QDeadlineTimer(std::chrono::duration_cast<std::chrono::milliseconds>(kJoinBound)))) {
        // Quitting must not hang on a stuck library or network call; the thread is left behind.
        log(kComponent, "the lyrics thread did not end in time");
        (void)mThread.release();
    }
}

void LyricsJob::start() {
    mReopens = 0;
    startPass();
}

void LyricsJob::startPass() {
    if (mRunning) {
        mRerun = true;
        return;
    }
    mRerun = false;
    setRunning(true);
    setDone(0);
    setTotal(0);
    const uint64_t generation = ++mGeneration;
    mStop = std::stop_source();
    const std::stop_token stop = mStop.get_token();
    mInbox->passStarted();
    QMetaObject::invokeMethod(mWorker, [this, generation, stop] {
        // Fire and forget: the coroutine frees itself when it ends.
        (void)runPass(generation, stop);
    });
}

void LyricsJob::cancel() {
    ++mGeneration;
    mRerun = false;
    mStop.request_stop();
    setRunning(false);
}

void LyricsJob::prioritize(const std::vector<std::string>& ids) {
    mQueue->push(ids);
    if (mRunning) {
        return;
    }
    QMetaObject::invokeMethod(mWorker, [this, ids, inbox = mInbox, environment = mEnvironment] {
        if (anyNeedsLyrics(*environment, ids)) {
            inbox->post([this] {
                if (!mRunning) {
                    start();
                }
            });
        }
    });
}

// Worker thread. Every failure answers no, so a broken library never starts a pass from here.
bool LyricsJob::anyNeedsLyrics(const LyricsJobEnvironment& environment,
                               const std::vector<std::string>& ids) {
    try {
        auto database = environment.openDatabase();
        auto reader = environment.openReader();
        LyricsReadStore lyrics(*reader);
        bool lookupOn = true;
        try {
            lookupOn = SettingsStore(*database).setting("find_lyrics") != "0";
        } catch (const std::exception&) {
            // The lookup is on unless the user turned it off, and nothing says so.
            logCaught(kComponent, "reading the lyrics lookup setting failed; taking it as on");
        }
        const int64_t now = environment.now();
        for (const auto& id : ids) {
            try {
                if (lyrics.needsLyrics(id, now, lookupOn)) {
                    return true;
                }
            } catch (const std::exception&) {
                // An unreadable song starts no pass; the others may still.
                logCaught(kComponent, "reading whether " + id + " needs lyrics failed");
            }
        }
    } catch (const std::exception&) {
        logCaught(kComponent, "cannot open the library; starting no pass");
    }
    return false;
}

// Worker thread; touches the job only through the inbox. `this` is not dereferenced here but in
// the posted calls, which run on the main thread only while the job is alive.
QCoro::Task<void> LyricsJob::runPass(uint64_t generation, std::stop_token stop) {
    const std::shared_ptr<const LyricsJobEnvironment> environment = mEnvironment;
    const std::shared_ptr<LyricsPriorityQueue> queue = mQueue;
    const std::shared_ptr<Inbox> inbox = mInbox;
    PassEnd end;

    std::shared_ptr<LibraryDatabase> database;
    std::unique_ptr<DesktopLibraryReader> reader;
    try {
        database = environment->openDatabase();
        reader = environment->openReader();
    } catch (const std::exception& error) {
        log(kComponent, std::string("cannot open the library: ") + error.what());
        end.openFailed = true;
    }
    if (!end.openFailed) {
        bool lookupOn = true;
        try {
            lookupOn = SettingsStore(*database).setting("find_lyrics") != "0";
        } catch (const std::exception&) {
            // The lookup is on unless the user turned it off, and nothing says so.
            logCaught(kComponent, "reading the lyrics lookup setting failed; taking it as on");
        }
        QtHttpTransport transport(environment->services, environment->trustedCertificates);
        LRCLIBClient client(transport, environment->services.lrclibBase, environment->sleep,
                            environment->services.lookupTimeout);
        LyricsLookup lookup;
        if (lookupOn) {
            lookup = [&client, stop](LyricsLookupQuery query) {
                return client.lookup(std::move(query.title), std::move(query.artist),
                                     std::move(query.album), query.durationSeconds, stop);
            };
        }
        const auto random = environment->makeRandom();
        LyricsResultStore results(*database);
        LyricsReadStore candidates(*reader);
        LyricsPass pass({
            .results = results,
            .reader = candidates,
            .readSidecar = environment->readSidecar,
            .lookup = lookup,
            .requestGap = environment->requestGap,
            .sleep = environment->sleep,
            .now = environment->now,
            .random = *random,
        });
        LyricsPassEvents events{
            .total =
                [this, inbox, generation](int64_t count) {
                    return Inbox::await(inbox, [this, generation, count] {
                        if (mGeneration == generation) {
                            setTotal(count);
                        }
                    });
                },
            .done =
                [this, inbox, generation](int64_t count) {
                    return Inbox::await(inbox, [this, generation, count] {
                        if (mGeneration == generation) {
                            setDone(count);
                        }
                    });
                },
            .resolved =
                [this, inbox](std::string songId) {
                    return Inbox::await(inbox, [this, id = QString::fromStdString(songId)] {
                        if (mLastResolved != id) {
                            mLastResolved = id;
                            emit lastResolvedSongIdChanged();
                        }
                    });
                },
        };
        end.ending = co_await pass.run(*queue, std::move(events), stop);
        end.requests = transport.requestsSent();
    }
    inbox->post([this, generation, end] { finishPass(generation, end); });
    inbox->passEnded();
}

void LyricsJob::finishPass(uint64_t generation, PassEnd end) {
    mRequestsSent += end.requests;
    if (generation != mGeneration) {
        return;
    }
    mLastEnding = end.ending;
    setRunning(false);
    if (end.openFailed) {
        // Without this bound a library that stays unopenable would restart the pass at once for
        // as long as the queue holds ids.
        if (mReopens < kMaxReopens) {
            ++mReopens;
            QTimer::singleShot(mEnvironment->reopenDelay, this, [this, generation] {
                if (mGeneration == generation && !mRunning) {
                    startPass();
                }
            });
        }
        return;
    }
    mReopens = 0;
    if (mRerun || !mQueue->isEmpty()) {
        startPass();
    }
}

void LyricsJob::setRunning(bool running) {
    if (mRunning != running) {
        mRunning = running;
        emit isRunningChanged();
    }
}

void LyricsJob::setDone(qint64 done) {
    if (mDone != done) {
        mDone = done;
        emit doneChanged();
    }
}

void LyricsJob::setTotal(qint64 total) {
    if (mTotal != total) {
        mTotal = total;
        emit totalChanged();
    }
}

} // namespace vorrata
