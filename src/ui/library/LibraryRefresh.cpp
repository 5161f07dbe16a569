/*
 * Runs a library refresh in two stages and words the status texts shown for it. start() launches
 * the run() coroutine, which has the scan done on a single-thread pool, resumes to publish the
 * outcome and then launches lookUp(), which does the same for pictures on a second pool. The pool
 * jobs capture copies of the steps instead of the QObject, and progress texts travel back to the
 * main thread through a locked queue. The outcome of the last stored scan is kept, so that later
 * removals can correct a status line or notice still showing that scan's text.
 */
#include "ui/library/LibraryRefresh.h"

#include "base/Detached.h"
#include "base/Log.h"
#include "database/DatabaseOwner.h"
#include "database/LibrarySchema.h"
#include "database/ScanStore.h"
#include "database/SettingsStore.h"
#include "lyrics/LibraryEnricher.h"
#include "lyrics/TimerSleep.h"
#include "media/AVAudioMetadataReader.h"
#include "media/LibraryScanner.h"
#include "media/MusicFolders.h"
#include "net/QtHttpTransport.h"
#include "ui/kit/Background.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <iterator>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

namespace vorrata {

namespace {

// Doubles as a marker: folderAdded() compares the status line with this text to tell whether the
// hint is what is showing.
const QString kAddFolderFirst = QStringLiteral("Add a music folder first.");

// The folders of a scan that are away and hold songs, or whose songs were found elsewhere; an
// empty folder that never held a song is only empty. One away inside another tells its own.
std::vector<AwayFolder> awayFoldersOf(LibraryDatabase& database,
                                      const std::vector<std::string>& empty) {
    ScanStore store(database);
    std::vector<AwayFolder> away;
    for (const std::string& folder : empty) {
        std::vector<std::string> inner;
        // With /media and /media/USB both empty, inner holds /media/USB while /media is handled
        // and nothing while /media/USB is, so the songs of the inner folder are reported once,
        // under their own entry.
        std::copy_if(empty.begin(), empty.end(), std::back_inserter(inner),
                     [&](const std::string& other) {
                         return other != folder && MusicFolders::isWithin(other, folder);
                     });
        AwayFolder found{folder, store.songCountUnder(folder, inner), store.foundElsewhere(folder)};
        if (found.songCount > 0 || !found.foundElsewhere.empty()) {
            away.push_back(std::move(found));
        }
    }
    return away;
}

// Carries the enrichment's texts from its worker to the main thread, in the order they were
// posted. Once closed it takes no more, so a late text never replaces the final status.
class ProgressRelay final : public std::enable_shared_from_this<ProgressRelay> {
public:
    explicit ProgressRelay(std::function<void(const QString&)> show) : mShow(std::move(show)) {}

    /** Any thread: queues `text` and asks the main thread to show it. */
    void post(const std::string& text) {
        {
            // The closed check and the push share one lock, so no text can slip into the queue
            // after close() has set the flag.
            std::lock_guard lock(mMutex);
            if (mClosed) {
                return;
            }
            mPending.push_back(QString::fromStdString(text));
        }
        // The captured shared_ptr keeps the relay alive until the queued call has run, even if the
        // coroutine that made it is gone. If three texts are posted before the event loop turns,
        // the first drain() shows all three and the other two find an empty queue.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [relay = shared_from_this()] { relay->drain(); },
            Qt::QueuedConnection);
    }

    /** Main thread: refuses later texts and shows what is still queued. */
    void close() {
        {
            std::lock_guard lock(mMutex);
            mClosed = true;
        }
        drain();
    }

private:
    void drain() {
        std::deque<QString> texts;
        {
            std::lock_guard lock(mMutex);
            // Taking the whole queue in one swap lets the texts be shown without the lock held, so
            // a slot reacting to one of them cannot hold up the posting worker.
            texts.swap(mPending);
        }
        for (const QString& text : texts) {
            mShow(text);
        }
    }

    const std::function<void(const QString&)> mShow;
    std::mutex mMutex;
    std::deque<QString> mPending;
    bool mClosed = false;
};

} // namespace

LibraryRefreshSteps LibraryRefreshSteps::forLibrary(std::shared_ptr<DatabaseOwner> owner,
                                                    std::filesystem::path artDirectory) {
    LibraryRefreshSteps steps;
    // The step holds the owner by shared_ptr and the art path by value, so it can still run on its
    // worker whatever happens to the objects that set it up.
    steps.scan = [owner = std::move(owner),
                  artDirectory = std::move(artDirectory)](const std::vector<std::string>& folders) {
        ScanOutcome outcome;
        // A folder listed inside another, or under a second spelling, is walked once; one
        // inside another is still away on its own.
        const std::vector<std::string> walked = MusicFolders::scanRoots(folders);
        std::vector<std::filesystem::path> roots(walked.begin(), walked.end());
        // A std::exception from here on becomes the outcome's error text. Fields filled before it
        // was thrown keep their values, so readers have to check error before using the counts.
        try {
            LibraryDatabase& database = owner->database();
            AVAudioMetadataReader reader;
            ScanResult result = LibraryScanner(reader, artDirectory)
                                    .scanInto(database, roots, MusicFolders::insideOthers(folders));
            // What the library holds, not what the walk found: songs kept for a folder that is
            // away are counted, files whose songs were removed (the files kept) are not.
            outcome.songCount = ScanStore(database).songCount();
            outcome.unreadableCount = result.unreadableCount;
            outcome.awayFolders = awayFoldersOf(database, result.emptyFolders);
            outcome.folderLinks = std::move(result.folderLinks);
            try {
                outcome.loudnessStarted = SettingsStore(database).volumeNormalizationStarted();
            } catch (const std::exception&) {
                // The scan itself is done; only the offer to measure loudness waits.
                logCaught("LibraryRefresh", "reading whether loudness was measured failed");
                outcome.loudnessStarted = false;
            }
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        return outcome;
    };
    return steps;
}

decltype(LibraryRefreshSteps::enrich)
LibraryRefreshSteps::onlineEnrichment(std::shared_ptr<DatabaseOwner> owner,
                                      OnlineServices services) {
    return [owner = std::move(owner), services = std::move(services)](
               const std::function<void(const std::string&)>& progress, std::stop_token stop) {
        try {
            LibraryDatabase& database = owner->database();
            // The transport belongs to the thread it is made on; this worker runs the whole
            // enrichment in a local event loop.
            QtHttpTransport transport(services);
            auto enricher = LibraryEnricher::online(database, transport, services, timerSleep);
            // Blocks this worker until the coroutine has finished, which lets it use the local
            // transport and enricher. The enricher is declared after the transport and so is
            // destroyed before it.
            return QCoro::waitFor(enricher.run(progress, std::move(stop)));
        } catch (const std::exception& error) {
            log("LibraryRefresh", std::string("library enrichment not run: ") + error.what());
        }
        // Reached only after an exception; false tells lookUp() that there are no new pictures to
        // show.
        return false;
    };
}

QString musicFolderName(const std::string& folder) {
    const std::filesystem::path path(folder);
    const std::string name = path.filename().string();
    // A path ending in a separator has an empty filename: "/media/USB/" and "/" are therefore
    // shown in full, while "/media/USB" gives "USB".
    return QString::fromStdString(name.empty() ? folder : name);
}

QString foundInText(const std::vector<FoundElsewhere>& found, bool quoted) {
    QStringList names;
    for (const FoundElsewhere& place : found) {
        const QString name = musicFolderName(place.folder);
        names.push_back(quoted ? QStringLiteral("\u201C%1\u201D").arg(name) : name);
    }
    // No places give an empty string and a single place gives its bare name; the " and " below
    // needs at least two.
    if (names.size() < 2) {
        return names.join(QString());
    }
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString awayFoldersText(const std::vector<AwayFolder>& folders, const QLocale& locale) {
    const auto count = [&locale](int64_t number) {
        return locale.toString(static_cast<qlonglong>(number));
    };
    QStringList lines;
    for (const AwayFolder& folder : folders) {
        const QString name = musicFolderName(folder.path);
        // The number found, summed over all places, picks the sentence together with songCount.
        // With 5 found and 0 kept only the finding is told; with 2 found and 3 kept the line says
        // that 2 were found and its other 3 are kept.
        int64_t found = 0;
        for (const FoundElsewhere& place : folder.foundElsewhere) {
            found += place.songCount;
        }
        if (found == 0) {
            // The values go in through one arg() call, which replaces all the markers at once, so
            // a folder name containing "%2" is not itself filled in.
            lines.push_back(QStringLiteral("%1 is not connected; its %2 %3 kept.")
                                .arg(name, count(folder.songCount),
                                     folder.songCount == 1 ? QStringLiteral("song is")
                                                           : QStringLiteral("songs are")));
        } else if (folder.songCount == 0) {
            lines.push_back(QStringLiteral("%1 is not connected; its %2 %3 found in %4.")
                                .arg(name, count(found),
                                     found == 1 ? QStringLiteral("song was")
                                                : QStringLiteral("songs were"),
                                     foundInText(folder.foundElsewhere, false)));
        } else {
            lines.push_back(QStringLiteral("%1 is not connected; %2 of its songs %3 found in %4, "
                                           "and its other %5 %6 kept.")
                                .arg(name, count(found),
                                     found == 1 ? QStringLiteral("was") : QStringLiteral("were"),
                                     foundInText(folder.foundElsewhere, false),
                                     count(folder.songCount),
                                     folder.songCount == 1 ? QStringLiteral("song is")
                                                           : QStringLiteral("songs are")));
        }
    }
    // There is no trailing newline, and an empty list gives an empty string, which run() and
    // folderRemoved() rely on to mean that there is no notice.
    return lines.join(QLatin1Char('\n'));
}

QString scanStartText(qsizetype folderCount) {
    return QStringLiteral("Scanning %1 director%2...")
        .arg(folderCount)
        .arg(folderCount == 1 ? QStringLiteral("y") : QStringLiteral("ies"));
}

QString scanEndText(const ScanOutcome& outcome, const QLocale& locale) {
    // Comes first because a failed scan may carry counts that were never filled in.
    if (outcome.error) {
        return QStringLiteral("Scan failed: ") + QString::fromStdString(*outcome.error);
    }
    const auto count = [&locale](auto number) {
        return locale.toString(static_cast<qlonglong>(number));
    };
    QString text =
        QStringLiteral("Library updated. ") + count(outcome.songCount) +
        (outcome.songCount == 1 ? QStringLiteral(" track.") : QStringLiteral(" tracks."));
    if (outcome.unreadableCount >= 1) {
        text += QStringLiteral(" ") + count(outcome.unreadableCount) +
                QStringLiteral(" file(s) could not be read.");
    }
    const auto& links = outcome.folderLinks;
    if (links.size() == 1) {
        text += QStringLiteral(" The linked folder %1 was skipped: links to folders are not "
                               "followed. Add the folder it leads to as a music folder.")
                    .arg(QString::fromStdString(links.front()));
    } else if (links.size() > 1) {
        QStringList named;
        // With five links the first three are named and an ellipsis follows, while the number in
        // the sentence still says 5.
        for (size_t i = 0; i < links.size() && i < 3; ++i) {
            named.push_back(QString::fromStdString(links[i]));
        }
        if (links.size() > 3) {
            named.push_back(QStringLiteral("…"));
        }
        text += QStringLiteral(" %1 linked folders were skipped (%2): links to folders are not "
                               "followed. Add the folders they lead to as music folders.")
                    .arg(count(links.size()), named.join(QStringLiteral(", ")));
    }
    if (!outcome.awayFolders.empty()) {
        text += QStringLiteral(" ") + awayFoldersText(outcome.awayFolders, locale)
                                          .replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    return text;
}

QString refusedLibraryText(int layout) {
    return QStringLiteral("This library was written by a newer version of Vorrata (layout %1; "
                          "this version knows layouts up to %2). It is left as it is: open it "
                          "with that version, or a later one.")
        .arg(layout)
        .arg(LibrarySchema::kLayout);
}

LibraryRefresh::LibraryRefresh(LibraryRefreshSteps steps, QObject* parent)
    : QObject(parent), mSteps(std::move(steps)) {
    mPool.setObjectName(QStringLiteral("library refresh"));
    // One thread per pool makes its jobs run one after another: a new lookup pass queues behind a
    // stopped one that is still ending.
    mPool.setMaxThreadCount(1);
    mLookupPool.setObjectName(QStringLiteral("picture lookups"));
    mLookupPool.setMaxThreadCount(1);
}

LibraryRefresh::~LibraryRefresh() {
    // A running scan or lookup owns copies of what it needs; the lookup is told to end.
    mLookupStop.request_stop();
    // The scan step takes no stop token, so a scan under way is waited for to its end. Both waits
    // have no time limit.
    mPool.waitForDone();
    mLookupPool.waitForDone();
}

void LibraryRefresh::start(std::vector<std::string> folders, AfterScan afterwards) {
    if (mIsScanning || mRefusing) {
        return;
    }
    if (!mRefusedLibrary.isEmpty()) {
        setScanProgress(mRefusedLibrary);
        return;
    }
    if (folders.empty()) {
        setScanProgress(kAddFolderFirst);
        return;
    }
    // The lookups give way: they end after the request under way, on their own worker.
    mLookupStop.request_stop();
    // Cleared before the scanning flag goes up; from then on the relay's callback drops texts of
    // the old pass, so the line stays empty during the scan.
    setLookupProgress({});
    setScanning(true);
    // The size has to be read before the list is moved into run(). It counts the folders as
    // listed: /Music and /Music/Jazz make 2, even though the nested one is not walked separately.
    setScanProgress(scanStartText(static_cast<qsizetype>(folders.size())));
    runDetached(run(std::move(folders), std::move(afterwards)), "LibraryRefresh",
                "refresh ended early");
}

void LibraryRefresh::dismissAwayNotice() {
    if (!mAwayNotice.isEmpty()) {
        mAwayNotice.clear();
        emit awayNoticeChanged();
    }
}

void LibraryRefresh::say(const QString& text) {
    if (!mIsScanning) {
        setScanProgress(text);
    }
}

void LibraryRefresh::libraryRefused(const QString& why) {
    // Stored even while a scan keeps say() from showing it, so the next start() that gets past the
    // scanning check tells it instead of scanning.
    mRefusedLibrary = why;
    say(why);
}

void LibraryRefresh::libraryHolds(int64_t songs) {
    if (!mLastOutcome || mLastOutcome->songCount == songs) {
        return;
    }
    // Rebuilding the old text before changing the count is how the status line is recognised as
    // this result. If it reads "Library updated. 12 tracks." and 10 songs remain, it becomes
    // "Library updated. 10 tracks."; a different text set by say() is left alone.
    const QString shown = scanEndText(*mLastOutcome);
    mLastOutcome->songCount = songs;
    if (!mIsScanning && mScanProgress == shown) {
        setScanProgress(scanEndText(*mLastOutcome));
    }
}

void LibraryRefresh::folderRemoved(const std::string& folder) {
    if (!mLastOutcome) {
        return;
    }
    const std::string spelled = MusicFolders::canonical(folder);
    // Both texts must be built before the erase, since they are compared with what is on show to
    // decide whether that still comes from this outcome.
    const QString shown = scanEndText(*mLastOutcome);
    const QString told = awayFoldersText(mLastOutcome->awayFolders);
    // An entry may carry the spelling the caller used or the canonical one, so both are compared.
    const auto removed = std::erase_if(mLastOutcome->awayFolders, [&](const AwayFolder& away) {
        return away.path == folder || away.path == spelled;
    });
    if (removed == 0) {
        return;
    }
    emit awayFoldersChanged();
    if (!mIsScanning && mScanProgress == shown) {
        setScanProgress(scanEndText(*mLastOutcome));
    }
    // A notice put away stays away.
    if (!mAwayNotice.isEmpty() && mAwayNotice == told) {
        // When the last away folder is removed this text is empty, which takes the notice down.
        mAwayNotice = awayFoldersText(mLastOutcome->awayFolders);
        emit awayNoticeChanged();
    }
}

const std::vector<AwayFolder>& LibraryRefresh::awayFolders() const {
    // The function returns a reference, so the case without a stored scan needs an empty list that
    // outlives the call.
    static const std::vector<AwayFolder> none;
    return mLastOutcome ? mLastOutcome->awayFolders : none;
}

void LibraryRefresh::folderAdded() {
    if (mScanProgress == kAddFolderFirst) {
        setScanProgress({});
    }
}

QCoro::Task<> LibraryRefresh::run(std::vector<std::string> folders, AfterScan afterwards) {
    // The object may be destroyed while the coroutine is suspended. After each co_await, self is
    // tested before a member is used; folders and afterwards are taken by value so that the
    // coroutine frame owns them.
    QPointer<LibraryRefresh> self(this);
    auto pending = Background::run(
        &mPool, [scan = mSteps.scan, folders = std::move(folders)] { return scan(folders); });
    const ScanOutcome outcome = co_await std::move(pending);
    if (self && !outcome.error && onStored) {
        onStored();
    }
    // Runs after a failed scan too, and even if the refresh object is gone, because the callback
    // belongs to the coroutine frame.
    if (afterwards) {
        auto shown = afterwards();
        co_await std::move(shown);
    }
    if (!self) {
        co_return;
    }
    if (!outcome.error) {
        if (outcome.loudnessStarted && onStartLoudness) {
            onStartLoudness();
        }
        if (onStartLyrics) {
            onStartLyrics();
        }
    }
    // Set while mIsScanning is still true, so a slot on isScanningChanged already reads the final
    // status.
    setScanProgress(scanEndText(outcome));
    if (!outcome.error) {
        // Has to be worked out before mLastOutcome is overwritten. The comparison includes the
        // song counts, so the same folder with a different count is a change, and the first stored
        // scan counts as one even with no folder away.
        const bool awayChanged = !mLastOutcome || mLastOutcome->awayFolders != outcome.awayFolders;
        mLastOutcome = outcome;
        if (awayChanged) {
            emit awayFoldersChanged();
        }
        // Told once per scan; a scan that finds every folder back takes it down.
        const QString away = awayFoldersText(outcome.awayFolders);
        // A dismissed notice is empty, so a later scan that still finds the folder away differs
        // from it and tells it again.
        if (away != mAwayNotice) {
            mAwayNotice = away;
            emit awayNoticeChanged();
        }
    }
    setScanning(false);
    // A failed scan gets no lookups. The callback is handed on because lookUp() awaits it a second
    // time if pictures were stored.
    if (!outcome.error && mSteps.enrich && !mRefusing) {
        runDetached(lookUp(std::move(afterwards)), "LibraryRefresh", "picture lookups ended early");
    }
}

QCoro::Task<> LibraryRefresh::lookUp(AfterScan afterwards) {
    QPointer<LibraryRefresh> self(this);
    // Each pass remembers its own number. If pass 1 is stopped by a scan and resumes after pass 2
    // has begun, it sees 2 in mLookupPass and leaves the newer pass's line and running state
    // alone.
    const uint64_t pass = ++mLookupPass;
    // A requested stop cannot be taken back, so reusing the old source would end this pass at
    // once. The earlier pass keeps its token on the old source and stays stopped.
    mLookupStop = std::stop_source();
    const std::stop_token stop = mLookupStop.get_token();
    setLookingUp(true);
    // A text still on its way when a scan starts, or after a newer pass began, is not shown.
    auto relay = std::make_shared<ProgressRelay>([self, pass](const QString& text) {
        if (self && self->mLookupPass == pass && !self->mIsScanning) {
            self->setLookupProgress(text);
        }
    });
    auto looked = Background::run(&mLookupPool, [enrich = mSteps.enrich, relay, stop] {
        return enrich([&relay](const std::string& text) { relay->post(text); }, stop);
    });
    const bool stored = co_await std::move(looked);
    // Flushes and shuts the relay before the line is cleared below; a text arriving later would
    // otherwise reappear after the lookups have ended.
    relay->close();
    if (!self) {
        co_return;
    }
    // A scan under way shows its own songs and pictures when it ends.
    if (stored && afterwards && !mIsScanning) {
        auto shown = afterwards();
        co_await std::move(shown);
    }
    // Tested again because awaiting the callback may have outlasted the object or let a newer pass
    // begin.
    if (self && self->mLookupPass == pass) {
        self->setLookupProgress({});
        self->setLookingUp(false);
    }
}

bool LibraryRefresh::waitForWork(int timeoutMs) {
    // Both waits share one time limit: of 3000 ms, a scan that takes 1200 leaves 1800 for the
    // lookups. If the scan's pool does not finish in time, the lookups are not waited for.
    QElapsedTimer clock;
    clock.start();
    if (!mPool.waitForDone(timeoutMs)) {
        return false;
    }
    if (timeoutMs < 0) {
        return mLookupPool.waitForDone(-1);
    }
    // Clamped at 0 because a negative timeout would make waitForDone() wait without limit.
    const auto left = std::max<qint64>(0, timeoutMs - clock.elapsed());
    return mLookupPool.waitForDone(static_cast<int>(left));
}

// Like the setters after it, stores the value before emitting and stays silent when nothing
// changed, so callers may set the same state repeatedly and slots read the new value.
void LibraryRefresh::setScanning(bool on) {
    if (on != mIsScanning) {
        mIsScanning = on;
        emit isScanningChanged();
    }
}

void LibraryRefresh::setLookingUp(bool on) {
    if (on != mIsLookingUp) {
        mIsLookingUp = on;
        emit isLookingUpChanged();
    }
}

void LibraryRefresh::setScanProgress(const QString& text) {
    if (text != mScanProgress) {
        mScanProgress = text;
        emit scanProgressChanged();
    }
}

void LibraryRefresh::setLookupProgress(const QString& text) {
    if (text != mLookupProgress) {
        mLookupProgress = text;
        emit lookupProgressChanged();
    }
}

} // namespace vorrata
