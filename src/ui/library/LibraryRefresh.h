#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <qcoro/qcorotask.h>

#include "database/ScanStore.h"
#include "net/OnlineServices.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vorrata {

class DatabaseOwner;

/**
 * A folder that is away while the library holds songs under it, or found some of them under
 * another folder.
 */
struct AwayFolder {
    std::string path;
    int64_t songCount = 0; // the songs kept for it
    std::vector<FoundElsewhere> foundElsewhere = {};

    bool operator==(const AwayFolder&) const = default;
};

/** What one library refresh stored, or why it failed. */
struct ScanOutcome {
    int64_t songCount = 0; // the songs the library holds once the scan is stored
    int64_t unreadableCount = 0;
    std::optional<std::string> error; // set when the library could not be opened or stored
    bool loudnessStarted = false;     // the user has started volume normalisation once
    std::vector<AwayFolder> awayFolders = {}; // in the order of the folders
    std::vector<std::string> folderLinks = {}; // links to folders the scan did not follow
};

/**
 * The worker-side steps of a library refresh. Each runs on the refresh's worker thread through
 * the library's owner, which it holds; tests replace them.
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

    /** The scan of the library of `owner`, with its album art under `artDirectory`. */
    [[nodiscard]] static LibraryRefreshSteps forLibrary(std::shared_ptr<DatabaseOwner> owner,
                                                        std::filesystem::path artDirectory);
    /**
     * The online enrichment of the library of `owner`, asking the catalogues of `services`
     * through a transport of its own on the worker thread.
     */
    [[nodiscard]] static decltype(enrich) onlineEnrichment(std::shared_ptr<DatabaseOwner> owner,
                                                           OnlineServices services);
};

/** How the window names a music folder: its last component ("USB" for /media/USB). */
[[nodiscard]] QString musicFolderName(const std::string& folder);

/**
 * The folders songs were found in, by name (musicFolderName), in quotes when `quoted`: "USB2",
 * "USB2 and Disk", "A, B and C".
 */
[[nodiscard]] QString foundInText(const std::vector<FoundElsewhere>& found, bool quoted);

/**
 * What the window says of folders that are away, a line each: "USB is not connected; its 5
 * songs are kept.", or where they were found: "USB is not connected; its 5 songs were found in
 * USB2.", counts grouped as `locale` writes them. Empty for none.
 */
[[nodiscard]] QString awayFoldersText(const std::vector<AwayFolder>& folders,
                                      const QLocale& locale = QLocale());

/** "Scanning N directories..." for the count of folders a refresh starts with. */
[[nodiscard]] QString scanStartText(qsizetype folderCount);
/**
 * The status a finished refresh leaves: "Library updated. 1 track.", "Library updated. 50,000
 * tracks. 2 file(s) could not be read.", counts grouped as `locale` writes them; then the links
 * to folders it skipped (the first three named) and what to do instead; then what
 * awayFoldersText says, on one line.
 */
[[nodiscard]] QString scanEndText(const ScanOutcome& outcome, const QLocale& locale = QLocale());
/** What the window says of a library file of `layout`, newer than this version knows. */
[[nodiscard]] QString refusedLibraryText(int layout);

/**
 * The library refresh: the scan, narrated in one status line, then, as work of their own, the
 * online picture lookups. A refresh is over (isScanning false, the final status shown, loudness
 * and lyrics started) as soon as its scan is stored and the library shown; the lookups follow on
 * a worker of their own, narrate in a line of their own beside the scan's (whose result stays
 * shown, however long they wait for the network), and give way to a new refresh at once. Main
 * thread only.
 */
class LibraryRefresh final : public QObject {
    Q_OBJECT

public:
    /** Awaited once a started refresh has stored its scan (or failed to). */
    using AfterScan = std::function<QCoro::Task<>()>;

    explicit LibraryRefresh(LibraryRefreshSteps steps, QObject* parent = nullptr);
    ~LibraryRefresh() override;

    [[nodiscard]] bool isScanning() const noexcept { return mIsScanning; }
    /** Whether the picture lookups that follow a scan are running. */
    [[nodiscard]] bool isLookingUp() const noexcept { return mIsLookingUp; }
    /** The status line: the running refresh's narration, else the last thing said there. */
    [[nodiscard]] QString scanProgress() const { return mScanProgress; }
    /** The picture lookups' line while they run and no scan does; empty otherwise. */
    [[nodiscard]] QString lookupProgress() const { return mLookupProgress; }
    /**
     * What the last stored scan found away (awayFoldersText), told once: empty once dismissed,
     * and until a scan finds a folder away.
     */
    [[nodiscard]] QString awayNotice() const { return mAwayNotice; }
    /**
     * The folders the last stored scan found away, dismissed or not, but for those removed
     * since (folderRemoved).
     */
    [[nodiscard]] const std::vector<AwayFolder>& awayFolders() const;
    void dismissAwayNotice();

    /**
     * Scans `folders` on the worker and stores the result, narrating in scanProgress. Dropped
     * while a scan runs or once work is refused; with no folders only says to add one. Picture
     * lookups still running are stopped and the scan starts at once. Returns at once.
     * `afterwards` is awaited as soon as the scan is stored (or failed to be), before the final
     * status; once a stored scan's lookups have stored a picture, it is awaited again unless
     * another scan runs by then.
     */
    void start(std::vector<std::string> folders, AfterScan afterwards);

    /** Shows `text` in the status line unless a refresh is narrating there. */
    void say(const QString& text);
    /**
     * The library holds `songs` now (a removal, a folder removed): the last refresh's result,
     * while the status line shows it, counts them.
     */
    void libraryHolds(int64_t songs);
    /**
     * The listed folder `folder` (any spelling of it) was removed: the last refresh's result
     * and the away notice no longer say it is away.
     */
    void folderRemoved(const std::string& folder);
    /** A folder was added: the hint to add one is answered; any other text stays. */
    void folderAdded();
    /**
     * The library cannot be used as it stands (a newer version wrote it): `why` shows in the
     * status line now, and in place of every refresh asked for later, which could store nothing.
     */
    void libraryRefused(const QString& why);

    /** From now on no refresh starts, and running lookups end (shutdown). */
    void refuseNewWork() noexcept {
        mRefusing = true;
        mLookupStop.request_stop();
    }
    /** Waits up to `timeoutMs` for the scan's and the lookups' workers; true when both idle. */
    bool waitForWork(int timeoutMs);

    /** After a stored scan, before anything else follows it. */
    std::function<void()> onStored;
    /** After a stored scan, when normalisation was started once. */
    std::function<void()> onStartLoudness;
    /** After a stored scan, as the refresh ends. */
    std::function<void()> onStartLyrics;

signals:
    void isScanningChanged();
    void isLookingUpChanged();
    void scanProgressChanged();
    void lookupProgressChanged();
    void awayNoticeChanged();
    void awayFoldersChanged();

private:
    QCoro::Task<> run(std::vector<std::string> folders, AfterScan afterwards);
    QCoro::Task<> lookUp(AfterScan afterwards);
    void setScanning(bool on);
    void setLookingUp(bool on);
    void setScanProgress(const QString& text);
    void setLookupProgress(const QString& text);

    LibraryRefreshSteps mSteps;
    bool mIsScanning = false;
    bool mIsLookingUp = false;
    bool mRefusing = false;
    QString mRefusedLibrary; // why the library is refused; empty while it is not
    QString mScanProgress;
    QString mLookupProgress;
    QString mAwayNotice;
    /** The last stored scan's outcome, as the library has changed since; none before one. */
    std::optional<ScanOutcome> mLastOutcome;
    /** Stops the lookups under way; each pass has its own. */
    std::stop_source mLookupStop;
    /** Counts lookup passes: only the newest narrates and ends the running state. */
    uint64_t mLookupPass = 0;
    QThreadPool mPool;
    // Its own worker, so a scan never waits for a lookup still ending.
    QThreadPool mLookupPool;
};

} // namespace vorrata
