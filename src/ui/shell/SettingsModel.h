#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QThreadPool>
#include <qcoro/qcorotask.h>

#include "playback/LoopClock.h"
#include "ui/library/LibraryRefresh.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class DatabaseOwner;
class LibraryDatabase;

/** The stored settings the model shows. */
struct StoredSettings {
    std::vector<std::string> folders;
    int64_t recentlyAddedLimit = 50;
    std::string accent;
    bool neonGlow = true;
    std::string appIcon = "magenta";
    bool weightedShuffle = true;
    bool favoritesPlaylist = true;
    bool volumeNormalization = true;
    bool findLyrics = true;
};

/** The stored settings of the library behind `database`, each by its reading rule. */
[[nodiscard]] StoredSettings readStoredSettings(LibraryDatabase& database);

/**
 * Where the settings model reads and writes. Every function runs on a worker thread, through
 * the library's owner; tests replace them.
 */
struct SettingsBackend {
    std::function<void(const std::vector<std::string>&)> storeFolders;
    /** Throws when the library cannot be read; the defaults then stay. */
    std::function<StoredSettings()> load;
    std::function<void(bool)> storeVolumeNormalization;
    /**
     * Runs one settings write on the library. Throws when the library cannot be opened or the
     * job throws; the model logs and goes on.
     */
    std::function<void(const std::function<void(LibraryDatabase&)>&)> write;

    /** The settings of the library of `owner`. */
    [[nodiscard]] static SettingsBackend forLibrary(std::shared_ptr<DatabaseOwner> owner);
};

/**
 * What adding `folder` says when the listed folder `listed` already holds it: "… is already a
 * music folder." when the two are one, else that its songs come in with the listed one.
 */
[[nodiscard]] QString folderAlreadyListedText(const std::string& folder, const std::string& listed);

/**
 * The question asked before a music folder is removed: "Remove "USB" and its 5 songs from the
 * library? The files are not deleted."; with no song to leave (a folder inside another listed
 * one), that none leaves; without a count (it could not be read), only the folder. Where songs
 * of the folder were found elsewhere while it was away (`found`), that they stay, and where.
 */
[[nodiscard]] QString folderRemovalQuestionText(const std::string& folder,
                                                std::optional<int64_t> songCount,
                                                const std::vector<FoundElsewhere>& found = {});

/**
 * The music folders and the stored switches the player reads, and the screen's way to the
 * library refresh, which it asks to scan its folders and whose status line it shows. Main
 * thread only; the writes and the load run one after another on the model's own worker thread.
 */
class SettingsModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList folders READ folders NOTIFY foldersChanged)
    Q_PROPERTY(int recentlyAddedLimit READ recentlyAddedLimit WRITE setRecentlyAddedLimit NOTIFY
                   recentlyAddedLimitChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool isLookingUp READ isLookingUp NOTIFY isLookingUpChanged)
    Q_PROPERTY(QString scanProgress READ scanProgress NOTIFY scanProgressChanged)
    Q_PROPERTY(QString lookupProgress READ lookupProgress NOTIFY lookupProgressChanged)
    /** What the last scan found away (LibraryRefresh::awayNotice); empty when nothing is. */
    Q_PROPERTY(QString awayNotice READ awayNotice NOTIFY awayNoticeChanged)
    /** Under each listed folder that is away, what became of its songs (folderNotes()). */
    Q_PROPERTY(QVariantMap folderNotes READ folderNotes NOTIFY folderNotesChanged)
    /** The question about the folder the person asked to remove; empty while none is asked. */
    Q_PROPERTY(QString folderRemovalQuestion READ folderRemovalQuestion NOTIFY
                   folderRemovalQuestionChanged)
    Q_PROPERTY(QString accent READ accent WRITE setAccent NOTIFY accentChanged)
    Q_PROPERTY(bool neonGlow READ neonGlow WRITE setNeonGlow NOTIFY neonGlowChanged)
    Q_PROPERTY(QString appIcon READ appIcon WRITE setAppIcon NOTIFY appIconChanged)
    Q_PROPERTY(bool weightedShuffle READ weightedShuffle WRITE setWeightedShuffle NOTIFY
                   weightedShuffleChanged)
    Q_PROPERTY(bool favoritesPlaylist READ favoritesPlaylist NOTIFY favoritesPlaylistChanged)
    Q_PROPERTY(bool volumeNormalization READ volumeNormalization WRITE setVolumeNormalization NOTIFY
                   volumeNormalizationChanged)
    Q_PROPERTY(bool findLyrics READ findLyrics WRITE setFindLyrics NOTIFY findLyricsChanged)
    /**
     * Whether what the library keeps (its folders, switches, look) can be stored and its work
     * (a refresh, the loudness measurement) done: false while the library is refused.
     */
    Q_PROPERTY(bool canStore READ canStore NOTIFY canStoreChanged)
    /** Said beside what cannot be stored while canStore is false; empty otherwise. */
    Q_PROPERTY(QString notStoredNote READ notStoredNote NOTIFY canStoreChanged)

public:
    using AfterScan = LibraryRefresh::AfterScan;

    /** Awaited once a favourites toggle has been stored (or failed to). */
    using AfterWrite = std::function<QCoro::Task<>()>;

    /**
     * `refresh` scans the folders and must outlive the model; `clock` times the Recently Added
     * debounce, and without one the system clock does.
     */
    SettingsModel(SettingsBackend backend, LibraryRefresh& refresh, LoopClock* clock = nullptr,
                  QObject* parent = nullptr);
    ~SettingsModel() override;

    [[nodiscard]] QStringList folders() const;
    [[nodiscard]] const std::vector<std::string>& folderPaths() const noexcept { return mFolders; }
    [[nodiscard]] bool isScanning() const noexcept { return mRefresh.isScanning(); }
    /** Whether the picture lookups after a scan run (they never hold a refresh back). */
    [[nodiscard]] bool isLookingUp() const noexcept { return mRefresh.isLookingUp(); }
    [[nodiscard]] QString scanProgress() const { return mRefresh.scanProgress(); }
    /** The picture lookups' own line, shown beside the scan's. */
    [[nodiscard]] QString lookupProgress() const { return mRefresh.lookupProgress(); }
    [[nodiscard]] QString awayNotice() const { return mRefresh.awayNotice(); }
    /** The folders the last scan found away (LibraryRefresh::awayFolders). */
    [[nodiscard]] std::vector<std::string> awayFolders() const;
    /**
     * What the screen says under each listed folder the last scan found away, by the folder as
     * listed: awayFoldersText of it ("USB is not connected; its 5 songs were found in USB2.").
     */
    [[nodiscard]] QVariantMap folderNotes() const;
    [[nodiscard]] QString folderRemovalQuestion() const { return mRemovalQuestion; }
    [[nodiscard]] int recentlyAddedLimit() const noexcept { return mRecentlyAddedLimit; }
    [[nodiscard]] QString accent() const { return mAccent; }
    [[nodiscard]] bool neonGlow() const noexcept { return mNeonGlow; }
    [[nodiscard]] QString appIcon() const { return mAppIcon; }
    [[nodiscard]] bool weightedShuffle() const noexcept { return mWeightedShuffle; }
    [[nodiscard]] bool favoritesPlaylist() const noexcept { return mFavoritesPlaylist; }
    [[nodiscard]] bool volumeNormalization() const noexcept { return mVolumeNormalization; }
    [[nodiscard]] bool findLyrics() const noexcept { return mFindLyrics; }
    [[nodiscard]] bool canStore() const noexcept { return !mLibraryRefused; }
    [[nodiscard]] QString notStoredNote() const;

    // Every setter notifies only on a change but always stores; the writes run one after
    // another on the model's write worker, in call order, and the setter does not wait. While
    // the library is refused (canStore false) none changes anything: the value shown is the
    // one kept, and its changed signal is raised again for a control that moved on its own.

    /**
     * Clamps to 5...100, stores the limit and refills Recently Added; `onEditsApplied` runs
     * once, two seconds after the last of a burst.
     */
    Q_INVOKABLE void setRecentlyAddedLimit(int limit);
    /** An unknown name is ignored. White also turns the glow off. */
    Q_INVOKABLE void setAccent(const QString& accent);
    Q_INVOKABLE void setNeonGlow(bool on);
    /** "magenta" or "black" (anything else is magenta); applied through `onApplyAppIcon`. */
    Q_INVOKABLE void setAppIcon(const QString& icon);
    Q_INVOKABLE void setWeightedShuffle(bool on);
    /** Stores the switch with the Favorites playlist to match, then awaits `afterwards`. */
    void setFavoritesPlaylist(bool on, AfterWrite afterwards);
    /** Stores the switch and tells the player through `onVolumeNormalizationChange`. */
    void setVolumeNormalization(bool on);
    /**
     * Off cancels the lyrics pass at once; once stored, a fresh pass starts if the switch
     * still holds the value.
     */
    Q_INVOKABLE void setFindLyrics(bool on);
    /** Marks normalisation started and starts the loudness job without waiting. */
    Q_INVOKABLE void startLoudnessMeasurement();

    /**
     * Appends the folder, spelled canonically (MusicFolders), then stores the list. No scan. A
     * folder that equals a listed one or lies inside one changes nothing and says so in
     * scanProgress (unless a scan is narrating there).
     */
    Q_INVOKABLE void addFolder(const QString& path);
    /**
     * What adding `path` says because a listed folder equals it or holds it
     * (folderAlreadyListedText); empty when none does, so adding it would change the list.
     */
    [[nodiscard]] QString alreadyListedText(const QString& path) const;
    /** addFolder with the local path of a folder the chooser gave. */
    Q_INVOKABLE void addFolderUrl(const QUrl& folder) { addFolder(folder.toLocalFile()); }
    /**
     * Removes every entry equal to the path or to its canonical spelling, then stores the list
     * (also when none matched). No scan.
     */
    Q_INVOKABLE void removeFolder(const QString& path);

    /**
     * The screen's ×: counts on the write worker the songs that would leave with the listed
     * folder (those under no other listed folder), then asks folderRemovalQuestion. Nothing
     * changes until it is answered; a path not listed asks nothing.
     */
    Q_INVOKABLE void askToRemoveFolder(const QString& path);
    /**
     * The question's yes: removeFolder, then the songs that leave with it are taken out of the
     * library (ScanStore::removeSongsUnder), and `afterRefresh` is awaited to show it.
     */
    Q_INVOKABLE void confirmFolderRemoval();
    /** The question's no: the folder and its songs stay. */
    Q_INVOKABLE void cancelFolderRemoval();
    Q_INVOKABLE void dismissAwayNotice() { mRefresh.dismissAwayNotice(); }

    /** Starts the library refresh over the folders (LibraryRefresh::start). */
    void refreshLibrary(AfterScan afterwards) { mRefresh.start(mFolders, std::move(afterwards)); }

    /**
     * The library holds `songs` now (the songs list counts them): the refresh's result says
     * so, and the loudness counts are read again through `onRefreshLoudnessCounts`.
     */
    void libraryHolds(int64_t songs);

    /** The screen's refresh: refreshLibrary with `afterRefresh`. */
    Q_INVOKABLE void refresh() { refreshLibrary(afterRefresh); }
    /** The screen's switch: setFavoritesPlaylist with `afterFavoritesPlaylist`. */
    Q_INVOKABLE void toggleFavoritesPlaylist(bool on) {
        setFavoritesPlaylist(on, afterFavoritesPlaylist);
    }
    /** What the screen's refresh and favourites switch await (the library reload). */
    AfterScan afterRefresh;
    AfterWrite afterFavoritesPlaylist;

    /** Reads the stored settings on a worker and applies them; a failure keeps the defaults. */
    QCoro::Task<> load();

    /** From now on no refresh or write starts, and a running enrichment ends (shutdown). */
    void refuseNewWork() noexcept {
        mRefusing = true;
        mRefresh.refuseNewWork();
    }
    /** Waits up to `timeoutMs` for the writes and the refresh; true when none is left. */
    bool waitForWork(int timeoutMs);

    std::function<void()> onEditsApplied;
    /** Shows `icon` ("magenta" or "black") as the application's icon. */
    std::function<void(const QString& icon)> onApplyAppIcon;
    /** The load's re-reading of the loudness counts. */
    std::function<void()> onRefreshLoudnessCounts;
    std::function<void()> onCancelLyrics;
    std::function<void()> onVolumeNormalizationChange;
    /** When normalisation is started from the screen. */
    std::function<void()> onStartLoudness;
    /** At the end of the load, and after a find-lyrics change. */
    std::function<void()> onStartLyrics;

signals:
    void foldersChanged();
    void recentlyAddedLimitChanged();
    void isScanningChanged();
    void isLookingUpChanged();
    void scanProgressChanged();
    void lookupProgressChanged();
    void awayNoticeChanged();
    void folderNotesChanged();
    void folderRemovalQuestionChanged();
    void accentChanged();
    void neonGlowChanged();
    void appIconChanged();
    void weightedShuffleChanged();
    void favoritesPlaylistChanged();
    void volumeNormalizationChanged();
    void findLyricsChanged();
    void canStoreChanged();

private:
    /**
     * True while the library is refused: nothing it keeps may change, and `changed` is raised
     * so a control that moved on its own shows the kept value again.
     */
    bool keepsNothing(void (SettingsModel::*changed)());
    void storeFolders();
    /** Queues `job` on the write worker, after every write asked for before it. */
    void queueWrite(std::string what, std::function<void(LibraryDatabase&)> job);
    QCoro::Task<> storeFindLyrics(bool on);
    QCoro::Task<> storeFavoritesPlaylist(bool on, AfterWrite afterwards);
    QCoro::Task<> askRemoval(std::string folder);
    QCoro::Task<> removeFolderSongs(std::string folder);
    /** The listed folders but `folder`, canonical: the songs under them stay. */
    [[nodiscard]] std::vector<std::string> keptBeside(const std::string& folder) const;
    void setRemovalQuestion(std::optional<std::string> folder, const QString& question);

    SettingsBackend mBackend;
    LibraryRefresh& mRefresh;
    std::unique_ptr<LoopClock> mOwnClock;
    LoopClock* mClock;
    std::vector<std::string> mFolders;
    std::optional<std::string> mRemoving; // the listed folder the question is about
    QString mRemovalQuestion;
    int mRecentlyAddedLimit = 50;
    uint64_t mLimitFlush = 0; // the debounce in force; an older one does nothing
    bool mRefusing = false;
    bool mLibraryRefused = false; // a newer version wrote the library: nothing can be stored
    int64_t mSongsHeld = -1;      // as last told by libraryHolds; -1 before
    QString mAccent;
    bool mNeonGlow = true;
    QString mAppIcon = QStringLiteral("magenta");
    bool mWeightedShuffle = true;
    bool mFavoritesPlaylist = true;
    bool mVolumeNormalization = true;
    bool mFindLyrics = true;
    // One thread, so the writes land in the order they were asked for.
    QThreadPool mWrites;
};

} // namespace vorrata
