#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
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

/**
 * The worker-side steps of a library refresh. Each runs on the refresh's worker thread with a
 * library connection of its own; tests replace them.
 */
struct LibraryRefreshSteps {
    /** Scans the folders and stores the result. Never throws: a failure is in the outcome. */
    std::function<ScanOutcome(const std::vector<std::string>&)> scan;
    /**
     * Fills in album art and artist photos after a stored scan, reporting each progress text
     * (on the worker thread) and ending early once `stop` is requested; true when it stored a
     * picture. Never throws. Without it a refresh enriches nothing.
     */
    std::function<bool(const std::function<void(const std::string&)>& progress,
                       std::stop_token stop)>
        enrich;

    /** The scan of the library at `databaseFile`, with its album art under `artDirectory`. */
    [[nodiscard]] static LibraryRefreshSteps forLibrary(std::filesystem::path databaseFile,
                                                        std::filesystem::path artDirectory);
    /**
     * The online enrichment of the library at `databaseFile`, asking the catalogues of
     * `services` through a transport of its own on the worker thread.
     */
    [[nodiscard]] static decltype(enrich) onlineEnrichment(std::filesystem::path databaseFile,
                                                           OnlineServices services);
};

/** "Scanning N directories..." for the count of folders a refresh starts with. */
[[nodiscard]] QString scanStartText(qsizetype folderCount);
/**
 * The status a finished refresh leaves: "Library updated. 1 track.", "Library updated. 50,000
 * tracks. 2 file(s) could not be read.", counts grouped as `locale` writes them.
 */
[[nodiscard]] QString scanEndText(const ScanOutcome& outcome, const QLocale& locale = QLocale());

/**
 * The library refresh: scan, then online art, then loudness and lyrics, narrated in one status
 * line. Main thread only; the scan and the enrichment run one after the other on the
 * refresh's own worker thread.
 */
class LibraryRefresh final : public QObject {
    Q_OBJECT

public:
    /** Awaited once a started refresh has stored its scan (or failed to). */
    using AfterScan = std::function<QCoro::Task<>()>;

    explicit LibraryRefresh(LibraryRefreshSteps steps, QObject* parent = nullptr);
    ~LibraryRefresh() override;

    [[nodiscard]] bool isScanning() const noexcept { return mIsScanning; }
    /** The status line: the running refresh's narration, else the last thing said there. */
    [[nodiscard]] QString scanProgress() const { return mScanProgress; }

    /**
     * Scans `folders` on the worker and stores the result, narrating in scanProgress. Dropped
     * while a refresh runs or once work is refused; with no folders only says to add one.
     * Returns at once. `afterwards` is awaited as soon as the scan is stored, so the songs show
     * while the online art is fetched, and again after the art pass when it stored a picture;
     * after a failed store, once. The final status is shown after the last of them.
     */
    void start(std::vector<std::string> folders, AfterScan afterwards);

    /** Shows `text` in the status line unless a refresh is narrating there. */
    void say(const QString& text);
    /** A folder was added: the hint to add one is answered; any other text stays. */
    void folderAdded();

    /** From now on no refresh starts, and a running enrichment ends (shutdown). */
    void refuseNewWork() noexcept {
        mRefusing = true;
        mStop.request_stop();
    }
    /** Waits up to `timeoutMs` for a running refresh's worker; true when it is idle. */
    bool waitForWork(int timeoutMs);

    /** After a stored scan, before anything else follows it. */
    std::function<void()> onStored;
    /** After a stored scan, when normalisation was started once. */
    std::function<void()> onStartLoudness;
    /** After a stored scan, once the online art pass is over. */
    std::function<void()> onStartLyrics;

signals:
    void isScanningChanged();
    void scanProgressChanged();

private:
    QCoro::Task<> run(std::vector<std::string> folders, AfterScan afterwards);
    void setScanning(bool on);
    void setScanProgress(const QString& text);

    LibraryRefreshSteps mSteps;
    bool mIsScanning = false;
    bool mRefusing = false;
    QString mScanProgress;
    std::stop_source mStop;
    QThreadPool mPool;
};

} // namespace vorrata
