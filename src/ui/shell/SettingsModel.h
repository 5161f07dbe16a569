#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <qcoro/qcorotask.h>

#include "net/OnlineServices.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vorrata {

/** What one library refresh stored, or why it failed. */
struct ScanOutcome {
    int64_t songCount = 0;
    int64_t unreadableCount = 0;
    std::optional<std::string> error; // set when the library could not be opened or stored
    bool loudnessStarted = false;     // the user has started volume normalisation once
};

/** The stored settings the model shows. */
struct StoredSettings {
    std::vector<std::string> folders;
    std::string accent;
    bool neonGlow = true;
    bool weightedShuffle = true;
    bool volumeNormalization = true;
};

/**
 * Where the settings model reads and writes. Every function runs on a worker thread, each
 * opening its own library connection; tests replace them.
 */
struct SettingsBackend {
    /** Scans the folders and stores the result. Never throws: a failure is in the outcome. */
    std::function<ScanOutcome(const std::vector<std::string>&)> scan;
    std::function<void(const std::vector<std::string>&)> storeFolders;
    /** Throws when the library cannot be read; the defaults then stay. */
    std::function<StoredSettings()> load;
    std::function<void(bool)> storeVolumeNormalization;
    /**
     * Fills in album art and artist photos after a stored scan, reporting each progress text
     * (on the worker thread) and ending early once `stop` is requested. Never throws. Without
     * it a refresh enriches nothing.
     */
    std::function<void(const std::function<void(const std::string&)>& progress,
                       std::stop_token stop)>
        enrich;

    /** The library at `databaseFile`, scanned with its album art under `artDirectory`. */
    [[nodiscard]] static SettingsBackend forLibrary(std::filesystem::path databaseFile,
                                                    std::filesystem::path artDirectory);
    /**
     * The library refresh's online enrichment of the library at `databaseFile`, asking the
     * catalogues of `services` through a transport of its own on the worker thread.
     */
    [[nodiscard]] static decltype(enrich) onlineEnrichment(std::filesystem::path databaseFile,
                                                           OnlineServices services);
};

/** "Scanning N directories..." for the count of folders a refresh starts with. */
[[nodiscard]] QString scanStartText(qsizetype folderCount);
/** The status a finished refresh leaves. */
[[nodiscard]] QString scanEndText(const ScanOutcome& outcome);

/**
 * The music folders, the library refresh and the stored switches the player reads. Main
 * thread only; the scan, the writes and the load run one after another on the model's own
 * worker thread.
 */
class SettingsModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList folders READ folders NOTIFY foldersChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QString scanProgress READ scanProgress NOTIFY scanProgressChanged)
    Q_PROPERTY(QString accent READ accent NOTIFY accentChanged)
    Q_PROPERTY(bool neonGlow READ neonGlow NOTIFY neonGlowChanged)
    Q_PROPERTY(bool weightedShuffle READ weightedShuffle NOTIFY weightedShuffleChanged)
    Q_PROPERTY(bool volumeNormalization READ volumeNormalization WRITE setVolumeNormalization NOTIFY
                   volumeNormalizationChanged)

public:
    /** Awaited once a started refresh has stored its scan (or failed to). */
    using AfterScan = std::function<QCoro::Task<>()>;

    explicit SettingsModel(SettingsBackend backend, QObject* parent = nullptr);
    ~SettingsModel() override;

    [[nodiscard]] QStringList folders() const;
    [[nodiscard]] const std::vector<std::string>& folderPaths() const noexcept { return mFolders; }
    [[nodiscard]] bool isScanning() const noexcept { return mIsScanning; }
    [[nodiscard]] QString scanProgress() const { return mScanProgress; }
    [[nodiscard]] QString accent() const { return mAccent; }
    [[nodiscard]] bool neonGlow() const noexcept { return mNeonGlow; }
    [[nodiscard]] bool weightedShuffle() const noexcept { return mWeightedShuffle; }
    [[nodiscard]] bool volumeNormalization() const noexcept { return mVolumeNormalization; }

    /** Stores the switch and tells the player through `onVolumeNormalizationChange`. */
    void setVolumeNormalization(bool on);

    /** Appends the folder unless an equal path is listed, then stores the list. No scan. */
    Q_INVOKABLE void addFolder(const QString& path);
    /** Removes every equal entry, then stores the list (also when none matched). No scan. */
    Q_INVOKABLE void removeFolder(const QString& path);

    /**
     * Scans the folders on a worker and stores the result, narrating in scanProgress. Dropped
     * while a refresh runs or once work is refused; with no folders only says so. Returns at
     * once; `afterwards` is awaited before the final status is shown.
     */
    void refreshLibrary(AfterScan afterwards);

    /** Reads the stored settings on a worker and applies them; a failure keeps the defaults. */
    QCoro::Task<> load();

    /** From now on no refresh or write starts, and a running enrichment ends (shutdown). */
    void refuseNewWork() noexcept {
        mRefusing = true;
        mStop.request_stop();
    }
    /** Waits up to `timeoutMs` for running background work; true when none is left. */
    bool waitForWork(int timeoutMs);

    std::function<void()> onEditsApplied;
    std::function<void()> onVolumeNormalizationChange;
    /** After a stored scan, when normalisation was started once. */
    std::function<void()> onStartLoudness;
    /** After a stored scan. */
    std::function<void()> onStartLyrics;

signals:
    void foldersChanged();
    void isScanningChanged();
    void scanProgressChanged();
    void accentChanged();
    void neonGlowChanged();
    void weightedShuffleChanged();
    void volumeNormalizationChanged();

private:
    QCoro::Task<> runRefresh(std::vector<std::string> folders, AfterScan afterwards);
    void storeFolders();
    void setScanning(bool on);
    void setScanProgress(const QString& text);

    SettingsBackend mBackend;
    std::vector<std::string> mFolders;
    bool mIsScanning = false;
    bool mRefusing = false;
    QString mScanProgress;
    QString mAccent;
    bool mNeonGlow = true;
    bool mWeightedShuffle = true;
    bool mVolumeNormalization = true;
    std::stop_source mStop;
    QThreadPool mPool;
};

} // namespace vorrata
