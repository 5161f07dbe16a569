#pragma once

#include "lyrics/LRCLIBClient.h"
#include "lyrics/LyricsPass.h"
#include "lyrics/LyricsResolver.h"
#include "net/OnlineServices.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class QThread;

namespace vorrata {

class DatabaseOwner;
class DesktopLibraryReader;
class LibraryDatabase;
class LyricsPriorityQueue;
class RandomSource;

/** What a lyrics job works with; tests and tools replace parts of it. */
struct LyricsJobEnvironment {
    /**
     * The library, held for the pass; called on the job's worker thread; throw when it cannot be
     * opened.
     */
    std::function<std::shared_ptr<LibraryDatabase>()> openDatabase;
    std::function<std::unique_ptr<DesktopLibraryReader>()> openReader;
    OnlineServices services = OnlineServices::defaults();
    /** When not empty, the only roots trusted for https (tests with their own certificate). */
    QList<QSslCertificate> trustedCertificates;
    ReadLyricsSidecar readSidecar;
    /** Whole seconds since 1970. */
    std::function<int64_t()> now;
    /** The stretch of rate-limit waits. */
    std::function<std::unique_ptr<RandomSource>()> makeRandom;
    /** Waits on the worker thread, ending early on a stop; a timer when empty. */
    LRCLIBClient::Sleep sleep;
    std::chrono::nanoseconds requestGap{350'000'000};
    /** A pass that could not open the library is tried again after this, at most kMaxReopens times.
     */
    std::chrono::milliseconds reopenDelay{30'000};

    /**
     * The library of `owner`, its writer and its readers, the built-in services, the system clock
     * and random source.
     */
    [[nodiscard]] static LyricsJobEnvironment forLibrary(std::shared_ptr<DatabaseOwner> owner);
};

/**
 * The one owner of lyrics passes: starts a pass on its worker thread ("lyrics-pass"), keeps at
 * most one current, publishes its progress, runs again when asked to start while running, and
 * lets songs about to play jump the queue.
 *
 * Lives on the main thread; every method and property is main-thread only. A pass runs as a
 * coroutine on the worker thread, with the library it opens and its own HTTP transport;
 * its progress reaches the job through queued calls that the pass awaits, and is dropped when it
 * belongs to an older generation (each start and cancel makes a new one). Properties notify only
 * on change. Destroying the job stops the pass and joins the worker within a bound.
 */
class LyricsJob : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(qint64 done READ done NOTIFY doneChanged)
    Q_PROPERTY(qint64 total READ total NOTIFY totalChanged)
    Q_PROPERTY(QString lastResolvedSongId READ lastResolvedSongId NOTIFY lastResolvedSongIdChanged)
    /** The lyrics service the job asks, for every other look-up of the program to ask too. */
    Q_PROPERTY(QString serviceBase READ serviceBase CONSTANT)
    Q_PROPERTY(int lookupTimeoutMs READ lookupTimeoutMs CONSTANT)

public:
    static constexpr int kMaxReopens = 3;

    explicit LyricsJob(LyricsJobEnvironment environment, QObject* parent = nullptr);
    ~LyricsJob() override;
    LyricsJob(const LyricsJob&) = delete;
    LyricsJob& operator=(const LyricsJob&) = delete;

    [[nodiscard]] bool isRunning() const { return mRunning; }
    [[nodiscard]] qint64 done() const { return mDone; }
    [[nodiscard]] qint64 total() const { return mTotal; }
    /** The last song whose lyrics row a pass wrote; empty before the first. Never cleared. */
    [[nodiscard]] QString lastResolvedSongId() const { return mLastResolved; }
    [[nodiscard]] QString serviceBase() const { return mEnvironment->services.lrclibBase.toString(); }
    [[nodiscard]] int lookupTimeoutMs() const {
        return static_cast<int>(std::min<int64_t>(mEnvironment->services.lookupTimeout.count(),
                                                  std::numeric_limits<int>::max()));
    }
    /** How the last pass of the current generation ended; absent before one ended. */
    [[nodiscard]] std::optional<LyricsPassEnding> lastEnding() const { return mLastEnding; }
    /** Requests sent by finished passes, redirects and repeats included. */
    [[nodiscard]] int64_t requestsSent() const { return mRequestsSent; }

    /** Starts a pass, or asks for another one after the running pass. */
    void start();
    /** Stops the running pass (its request aborts, its waits end) and forgets a pending rerun. */
    void cancel();
    /**
     * Puts the songs at the front of the queue. A running pass takes them next; an idle job
     * checks in the background whether one of them needs lyrics and then starts.
     */
    void prioritize(const std::vector<std::string>& ids);

signals:
    void isRunningChanged();
    void doneChanged();
    void totalChanged();
    void lastResolvedSongIdChanged();

private:
    class Inbox;
    struct PassEnd {
        std::optional<LyricsPassEnding> ending;
        bool openFailed = false;
        int64_t requests = 0;
    };

    void startPass();
    void finishPass(uint64_t generation, PassEnd end);
    void setRunning(bool running);
    void setDone(qint64 done);
    void setTotal(qint64 total);
    QCoro::Task<void> runPass(uint64_t generation, std::stop_token stop);
    static bool anyNeedsLyrics(const LyricsJobEnvironment& environment,
                               const std::vector<std::string>& ids);

    std::shared_ptr<const LyricsJobEnvironment> mEnvironment;
    std::shared_ptr<LyricsPriorityQueue> mQueue;
    std::shared_ptr<Inbox> mInbox;
    std::unique_ptr<QThread> mThread;
    QObject* mWorker = nullptr; // lives on mThread; deleted when it finishes

    bool mRunning = false;
    qint64 mDone = 0;
    qint64 mTotal = 0;
    QString mLastResolved;
    uint64_t mGeneration = 0;
    bool mRerun = false;
    int mReopens = 0;
    int64_t mRequestsSent = 0;
    std::optional<LyricsPassEnding> mLastEnding;
    std::stop_source mStop;
};

} // namespace vorrata
