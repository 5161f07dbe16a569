#include "ui/shell/SettingsModel.h"

#include "base/Log.h"
#include "database/DesktopLibraryWriter.h"
#include "media/AVAudioMetadataReader.h"
#include "lyrics/LibraryEnricher.h"
#include "lyrics/TimerSleep.h"
#include "media/LibraryScanner.h"
#include "net/QtHttpTransport.h"
#include "ui/kit/AccentColor.h"
#include "ui/shell/Background.h"

#include <QCoreApplication>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <exception>
#include <utility>

namespace vorrata {

namespace {

// Runs a refresh to its end; nobody waits for it and nothing it throws leaves it.
QCoro::Task<> runDetached(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (const std::exception& error) {
        log("SettingsModel", std::string("refresh ended early: ") + error.what());
    }
}

} // namespace

SettingsBackend SettingsBackend::forLibrary(std::filesystem::path databaseFile,
                                            std::filesystem::path artDirectory) {
    SettingsBackend backend;
    backend.scan = [databaseFile, artDirectory](const std::vector<std::string>& folders) {
        ScanOutcome outcome;
        std::vector<std::filesystem::path> roots(folders.begin(), folders.end());
        try {
            DesktopLibraryWriter writer(databaseFile.string());
            AVAudioMetadataReader reader;
            ScanResult result =
                LibraryScanner(reader, artDirectory).scan(roots, writer.scanRecord());
            outcome.songCount = static_cast<int64_t>(result.songs.size() + result.unchanged.size());
            outcome.unreadableCount = result.unreadableCount;
            writer.applyScan(result);
            try {
                outcome.loudnessStarted = writer.volumeNormalizationStarted();
            } catch (const std::exception&) {
                outcome.loudnessStarted = false;
            }
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        return outcome;
    };
    backend.storeFolders = [databaseFile](const std::vector<std::string>& folders) {
        DesktopLibraryWriter(databaseFile.string()).setMusicDirectories(folders);
    };
    backend.load = [databaseFile] {
        DesktopLibraryWriter writer(databaseFile.string());
        StoredSettings stored;
        // Each read falls back on its own: one unreadable row keeps the others.
        try {
            stored.folders = writer.musicDirectories();
        } catch (const std::exception&) {
        }
        try {
            const auto accent = writer.setting("accent_color");
            stored.accent = std::string(
                AccentColors::storedText(AccentColors::fromStoredText(accent.value_or(""))
                                             .value_or(AccentColors::defaultAccent)));
        } catch (const std::exception&) {
            stored.accent = std::string(AccentColors::storedText(AccentColors::defaultAccent));
        }
        try {
            stored.neonGlow = writer.setting("neon_glow") != std::optional<std::string>("0");
        } catch (const std::exception&) {
        }
        try {
            stored.weightedShuffle = writer.weightedShuffle();
        } catch (const std::exception&) {
        }
        try {
            stored.volumeNormalization = writer.volumeNormalizationEnabled();
        } catch (const std::exception&) {
        }
        return stored;
    };
    backend.storeVolumeNormalization = [databaseFile](bool on) {
        DesktopLibraryWriter(databaseFile.string()).setVolumeNormalizationEnabled(on);
    };
    return backend;
}

decltype(SettingsBackend::enrich)
SettingsBackend::onlineEnrichment(std::filesystem::path databaseFile, OnlineServices services) {
    return [databaseFile = std::move(databaseFile), services = std::move(services)](
               const std::function<void(const std::string&)>& progress, std::stop_token stop) {
        try {
            DesktopLibraryWriter writer(databaseFile.string());
            // The transport belongs to the thread it is made on; this worker runs the whole
            // enrichment in a local event loop.
            QtHttpTransport transport(services);
            auto enricher = LibraryEnricher::online(writer, transport, services, timerSleep);
            QCoro::waitFor(enricher.run(progress, std::move(stop)));
        } catch (const std::exception& error) {
            log("SettingsModel", std::string("library enrichment not run: ") + error.what());
        }
    };
}

QString scanStartText(qsizetype folderCount) {
    return QStringLiteral("Scanning %1 director%2...")
        .arg(folderCount)
        .arg(folderCount == 1 ? QStringLiteral("y") : QStringLiteral("ies"));
}

QString scanEndText(const ScanOutcome& outcome) {
    if (outcome.error) {
        return QStringLiteral("Scan failed: ") + QString::fromStdString(*outcome.error);
    }
    QString text = QStringLiteral("Library updated. %1 tracks.").arg(outcome.songCount);
    if (outcome.unreadableCount >= 1) {
        text += QStringLiteral(" %1 file(s) could not be read.").arg(outcome.unreadableCount);
    }
    return text;
}

SettingsModel::SettingsModel(SettingsBackend backend, QObject* parent)
    : QObject(parent), mBackend(std::move(backend)),
      mAccent(QString::fromUtf8(AccentColors::storedText(AccentColors::defaultAccent).data())) {
    mPool.setObjectName(QStringLiteral("settings"));
    // One thread: the stored folder list is always the last one set, and a folder write never
    // meets the scan's writer in the database.
    mPool.setMaxThreadCount(1);
}

SettingsModel::~SettingsModel() {
    // A running scan owns copies of what it needs; its result is dropped.
    mPool.waitForDone();
}

QStringList SettingsModel::folders() const {
    QStringList list;
    list.reserve(static_cast<qsizetype>(mFolders.size()));
    for (const auto& folder : mFolders) {
        list.append(QString::fromStdString(folder));
    }
    return list;
}

void SettingsModel::setVolumeNormalization(bool on) {
    if (on == mVolumeNormalization) {
        return;
    }
    mVolumeNormalization = on;
    emit volumeNormalizationChanged();
    if (onVolumeNormalizationChange) {
        onVolumeNormalizationChange();
    }
    if (!mRefusing && mBackend.storeVolumeNormalization) {
        mPool.start([store = mBackend.storeVolumeNormalization, on] {
            try {
                store(on);
            } catch (const std::exception& error) {
                log("SettingsModel", std::string("normalisation not stored: ") + error.what());
            }
        });
    }
}

void SettingsModel::addFolder(const QString& path) {
    const std::string folder = path.toStdString();
    if (folder.empty() || std::find(mFolders.begin(), mFolders.end(), folder) != mFolders.end()) {
        return;
    }
    mFolders.push_back(folder);
    emit foldersChanged();
    storeFolders();
}

void SettingsModel::removeFolder(const QString& path) {
    const std::string folder = path.toStdString();
    const auto removed = std::erase(mFolders, folder);
    if (removed > 0) {
        emit foldersChanged();
    }
    storeFolders();
}

void SettingsModel::storeFolders() {
    if (mRefusing || !mBackend.storeFolders) {
        return;
    }
    mPool.start([store = mBackend.storeFolders, folders = mFolders] {
        try {
            store(folders);
        } catch (const std::exception& error) {
            // The list in memory keeps the change for this run.
            log("SettingsModel", std::string("folders not stored: ") + error.what());
        }
    });
}

void SettingsModel::refreshLibrary(AfterScan afterwards) {
    if (mIsScanning || mRefusing) {
        return;
    }
    if (mFolders.empty()) {
        setScanProgress(QStringLiteral("Add a music folder first."));
        return;
    }
    setScanning(true);
    setScanProgress(scanStartText(static_cast<qsizetype>(mFolders.size())));
    runDetached(runRefresh(mFolders, std::move(afterwards)));
}

QCoro::Task<> SettingsModel::runRefresh(std::vector<std::string> folders, AfterScan afterwards) {
    QPointer<SettingsModel> self(this);
    auto pending = Background::run(
        &mPool, [scan = mBackend.scan, folders = std::move(folders)] { return scan(folders); });
    const ScanOutcome outcome = co_await std::move(pending);
    if (self && !outcome.error) {
        if (onEditsApplied) {
            onEditsApplied();
        }
        if (mBackend.enrich) {
            // Texts reach the main thread through a queue drained there, in order; what is
            // still queued when the enrichment ends is shown before the refresh goes on, so a
            // late text never replaces the final status.
            struct Relay {
                std::mutex mutex;
                std::deque<QString> pending;
                bool closed = false;
            };
            auto relay = std::make_shared<Relay>();
            auto drain = [relay, self] {
                std::deque<QString> texts;
                {
                    std::lock_guard lock(relay->mutex);
                    texts.swap(relay->pending);
                }
                for (const QString& text : texts) {
                    if (self) {
                        self->setScanProgress(text);
                    }
                }
            };
            auto progress = [relay, drain](const std::string& text) {
                {
                    std::lock_guard lock(relay->mutex);
                    if (relay->closed) {
                        return;
                    }
                    relay->pending.push_back(QString::fromStdString(text));
                }
                QMetaObject::invokeMethod(QCoreApplication::instance(), drain,
                                          Qt::QueuedConnection);
            };
            auto enriched =
                Background::run(&mPool, [enrich = mBackend.enrich, progress,
                                         stop = mStop.get_token()] { enrich(progress, stop); });
            co_await std::move(enriched);
            {
                std::lock_guard lock(relay->mutex);
                relay->closed = true;
            }
            drain();
        }
    }
    if (self && !outcome.error) {
        if (outcome.loudnessStarted && onStartLoudness) {
            onStartLoudness();
        }
        if (onStartLyrics) {
            onStartLyrics();
        }
    }
    if (afterwards) {
        auto after = afterwards();
        co_await std::move(after);
    }
    if (self) {
        setScanProgress(scanEndText(outcome));
        setScanning(false);
    }
}

QCoro::Task<> SettingsModel::load() {
    if (!mBackend.load) {
        co_return;
    }
    QPointer<SettingsModel> self(this);
    std::optional<StoredSettings> stored;
    try {
        auto pending = Background::run(&mPool, [load = mBackend.load] { return load(); });
        stored = co_await std::move(pending);
    } catch (const std::exception& error) {
        log("SettingsModel", std::string("settings not loaded: ") + error.what());
        co_return;
    }
    if (!self) {
        co_return;
    }
    if (stored->folders != mFolders) {
        mFolders = stored->folders;
        emit foldersChanged();
    }
    const QString accent = QString::fromStdString(stored->accent);
    if (accent != mAccent) {
        mAccent = accent;
        emit accentChanged();
    }
    if (stored->neonGlow != mNeonGlow) {
        mNeonGlow = stored->neonGlow;
        emit neonGlowChanged();
    }
    if (stored->weightedShuffle != mWeightedShuffle) {
        mWeightedShuffle = stored->weightedShuffle;
        emit weightedShuffleChanged();
    }
    if (stored->volumeNormalization != mVolumeNormalization) {
        mVolumeNormalization = stored->volumeNormalization;
        emit volumeNormalizationChanged();
    }
    if (onStartLyrics) {
        onStartLyrics();
    }
}

bool SettingsModel::waitForWork(int timeoutMs) {
    return mPool.waitForDone(timeoutMs);
}

void SettingsModel::setScanning(bool on) {
    if (on != mIsScanning) {
        mIsScanning = on;
        emit isScanningChanged();
    }
}

void SettingsModel::setScanProgress(const QString& text) {
    if (text != mScanProgress) {
        mScanProgress = text;
        emit scanProgressChanged();
    }
}

} // namespace vorrata
