#include "ui/library/LibraryRefresh.h"

#include "base/Detached.h"
#include "base/Log.h"
#include "database/LibraryDatabase.h"
#include "database/SettingsStore.h"
#include "lyrics/LibraryEnricher.h"
#include "lyrics/TimerSleep.h"
#include "media/AVAudioMetadataReader.h"
#include "media/LibraryScanner.h"
#include "media/MusicFolders.h"
#include "net/QtHttpTransport.h"
#include "ui/kit/Background.h"

#include <QCoreApplication>
#include <QPointer>

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

namespace vorrata {

namespace {

const QString kAddFolderFirst = QStringLiteral("Add a music folder first.");

// Carries the enrichment's texts from its worker to the main thread, in the order they were
// posted. Once closed it takes no more, so a late text never replaces the final status.
class ProgressRelay final : public std::enable_shared_from_this<ProgressRelay> {
public:
    explicit ProgressRelay(std::function<void(const QString&)> show) : mShow(std::move(show)) {}

    /** Any thread: queues `text` and asks the main thread to show it. */
    void post(const std::string& text) {
        {
            std::lock_guard lock(mMutex);
            if (mClosed) {
                return;
            }
            mPending.push_back(QString::fromStdString(text));
        }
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

LibraryRefreshSteps LibraryRefreshSteps::forLibrary(std::filesystem::path databaseFile,
                                                    std::filesystem::path artDirectory) {
    LibraryRefreshSteps steps;
    steps.scan = [databaseFile = std::move(databaseFile),
                  artDirectory = std::move(artDirectory)](const std::vector<std::string>& folders) {
        ScanOutcome outcome;
        // A folder listed inside another, or under a second spelling, is walked once.
        const std::vector<std::string> walked = MusicFolders::scanRoots(folders);
        std::vector<std::filesystem::path> roots(walked.begin(), walked.end());
        try {
            LibraryDatabase database(databaseFile.string());
            AVAudioMetadataReader reader;
            ScanResult result = LibraryScanner(reader, artDirectory).scanInto(database, roots);
            outcome.songCount = result.usableCount();
            outcome.unreadableCount = result.unreadableCount;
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
LibraryRefreshSteps::onlineEnrichment(std::filesystem::path databaseFile, OnlineServices services) {
    return [databaseFile = std::move(databaseFile), services = std::move(services)](
               const std::function<void(const std::string&)>& progress, std::stop_token stop) {
        try {
            LibraryDatabase database(databaseFile.string());
            // The transport belongs to the thread it is made on; this worker runs the whole
            // enrichment in a local event loop.
            QtHttpTransport transport(services);
            auto enricher = LibraryEnricher::online(database, transport, services, timerSleep);
            return QCoro::waitFor(enricher.run(progress, std::move(stop)));
        } catch (const std::exception& error) {
            log("LibraryRefresh", std::string("library enrichment not run: ") + error.what());
        }
        return false;
    };
}

QString scanStartText(qsizetype folderCount) {
    return QStringLiteral("Scanning %1 director%2...")
        .arg(folderCount)
        .arg(folderCount == 1 ? QStringLiteral("y") : QStringLiteral("ies"));
}

QString scanEndText(const ScanOutcome& outcome, const QLocale& locale) {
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
    return text;
}

LibraryRefresh::LibraryRefresh(LibraryRefreshSteps steps, QObject* parent)
    : QObject(parent), mSteps(std::move(steps)) {
    mPool.setObjectName(QStringLiteral("library refresh"));
    mPool.setMaxThreadCount(1);
}

LibraryRefresh::~LibraryRefresh() {
    // A running scan owns copies of what it needs.
    mPool.waitForDone();
}

void LibraryRefresh::start(std::vector<std::string> folders, AfterScan afterwards) {
    if (mIsScanning || mRefusing) {
        return;
    }
    if (folders.empty()) {
        setScanProgress(kAddFolderFirst);
        return;
    }
    setScanning(true);
    setScanProgress(scanStartText(static_cast<qsizetype>(folders.size())));
    runDetached(run(std::move(folders), std::move(afterwards)), "LibraryRefresh",
                "refresh ended early");
}

void LibraryRefresh::say(const QString& text) {
    if (!mIsScanning) {
        setScanProgress(text);
    }
}

void LibraryRefresh::folderAdded() {
    if (mScanProgress == kAddFolderFirst) {
        setScanProgress({});
    }
}

QCoro::Task<> LibraryRefresh::run(std::vector<std::string> folders, AfterScan afterwards) {
    QPointer<LibraryRefresh> self(this);
    auto pending = Background::run(
        &mPool, [scan = mSteps.scan, folders = std::move(folders)] { return scan(folders); });
    const ScanOutcome outcome = co_await std::move(pending);
    // Whether the library still has to show what this refresh stored.
    bool showPending = true;
    if (self && !outcome.error) {
        if (onStored) {
            onStored();
        }
        // The songs show as soon as they are stored; the online art pass may take minutes.
        if (afterwards) {
            auto shown = afterwards();
            co_await std::move(shown);
        }
        showPending = false;
    }
    if (self && !outcome.error && mSteps.enrich) {
        // What is still queued when the enrichment ends is shown before the refresh goes on.
        auto relay = std::make_shared<ProgressRelay>([self](const QString& text) {
            if (self) {
                self->setScanProgress(text);
            }
        });
        auto enriched =
            Background::run(&mPool, [enrich = mSteps.enrich, relay, stop = mStop.get_token()] {
                return enrich([&relay](const std::string& text) { relay->post(text); }, stop);
            });
        showPending = co_await std::move(enriched);
        relay->close();
    }
    if (self && !outcome.error) {
        if (outcome.loudnessStarted && onStartLoudness) {
            onStartLoudness();
        }
        if (onStartLyrics) {
            onStartLyrics();
        }
    }
    if (afterwards && showPending) {
        auto after = afterwards();
        co_await std::move(after);
    }
    if (self) {
        setScanProgress(scanEndText(outcome));
        setScanning(false);
    }
}

bool LibraryRefresh::waitForWork(int timeoutMs) {
    return mPool.waitForDone(timeoutMs);
}

void LibraryRefresh::setScanning(bool on) {
    if (on != mIsScanning) {
        mIsScanning = on;
        emit isScanningChanged();
    }
}

void LibraryRefresh::setScanProgress(const QString& text) {
    if (text != mScanProgress) {
        mScanProgress = text;
        emit scanProgressChanged();
    }
}

} // namespace vorrata
