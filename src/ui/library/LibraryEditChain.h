#pragma once

#include "library/CoverTitleStyle.h"
#include "library/LibraryEdit.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class DatabaseOwner;
class LibraryModel;
class PlaylistStore;

/** A playlist's details as the details sheet saves them. */
struct PlaylistDetails {
    std::string id;
    std::string name;
    std::string description;
    std::vector<std::string> tags;
    std::optional<std::string> coverBackground;
    std::optional<std::string> coverFont;
    std::optional<std::string> coverFontColor;
    bool coverShadow = true;
    CoverTitleStyle titleStyle;

    bool operator==(const PlaylistDetails&) const = default;
};

/**
 * The edit chain: this computer's edits of the shared library (favourites, playlists and
 * their order), written on one dedicated thread so they reach the edit log in call order, and
 * the direct store calls for automatic playlists and playlist details. Each change that the
 * window shows reloads the library snapshot it was given afterwards.
 *
 * An edit the file cannot take for now (the disk full, the file busy) is not lost: it waits in
 * memory, in order, ahead of every later edit, and goes with the next edit, on a timer and at
 * the latest when the chain ends. Meanwhile the library shows it as made (LibraryModel's
 * unsaved edits), and a full disk is told once, in the window, until the edits are stored.
 * Waiting edits are also kept in a journal beside the library (UnsavedEditJournal), so a quit
 * before the file takes them loses none: the next chain on the file starts with them, ahead of
 * every edit of its own, and stores them as the merge rules judge them then.
 *
 * Main thread only: every operation starts and ends there. Database work runs on pool threads
 * through the library's owner; its results come back only while the chain exists.
 */
class LibraryEditChain final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one edit chain.")
    Q_PROPERTY(bool showsNoSpaceNotice READ showsNoSpaceNotice NOTIFY noSpaceNoticeChanged)
    Q_PROPERTY(QString noSpaceNotice READ noSpaceNotice CONSTANT)

public:
    /** Milliseconds since 1970; called on the main thread and on pool threads. */
    using Clock = std::function<int64_t()>;

    /** A chain writing the library of `owner`; `library` must outlive it. */
    LibraryEditChain(std::shared_ptr<DatabaseOwner> owner, LibraryModel& library, Clock clock,
                     QObject* parent = nullptr);
    ~LibraryEditChain() override;

    /** Called after each batch of this computer's edits was written (the relay passes them on). */
    std::function<void()> onEditsApplied;

    /**
     * Stamps each change as an edit of this computer and writes the batch through the edit
     * chain, after the edits still waiting; returns when it is written or kept waiting (an edit
     * the file refuses for good is logged and dropped). Then calls onEditsApplied. Does not
     * reload.
     */
    QCoro::Task<> applyEdits(std::vector<LibraryEdit::Change> changes);
    /** Flips the song's favourite at once, writes the edit, then reloads. */
    QCoro::Task<> setFavorite(std::string songId);
    /**
     * Adds the album's songs in album order, then reloads; an empty album does nothing, nor
     * does a song already waiting, unsaved, to be added.
     */
    QCoro::Task<> addAlbumToPlaylist(std::string albumId, std::string playlistId);
    /**
     * Adds the song at the playlist's end (a member stays where it is), then reloads. A song
     * already waiting, unsaved, to be added (shown in its place) is not added again.
     */
    QCoro::Task<> addToPlaylist(std::string songId, std::string playlistId);
    QCoro::Task<> removeFromPlaylist(std::string songId, std::string playlistId);
    /** Archives a user's playlist; deletes an automatic one outright. Then reloads. */
    QCoro::Task<> deletePlaylist(std::string playlistId);
    /** The new playlist's id once the reload shows it; absent when the write failed. */
    QCoro::Task<std::optional<std::string>> createPlaylist(std::string name);
    /** Renames through the edit chain, then reloads, so every view shows the new name. */
    QCoro::Task<> renamePlaylist(std::string playlistId, std::string name);
    /** Writes the new order; no reload. */
    QCoro::Task<> reorderPlaylist(std::string playlistId, std::vector<std::string> songIds);
    /**
     * Renames through the edit chain when the trimmed name is new (a rename the file cannot
     * take now waits, kept, as every edit does), writes the rest directly, then reloads. The
     * result is the failure's description when the rest was not stored.
     */
    QCoro::Task<std::optional<std::string>> savePlaylistDetails(PlaylistDetails details);

    /** How many edits wait in memory for the file to take them. */
    [[nodiscard]] size_t unsavedCount() const noexcept { return mUnsavedCount; }
    /**
     * How many of the waiting edits neither the file nor the journal holds, as the last save
     * left them: those a quit now would lose.
     */
    [[nodiscard]] size_t unkeptCount() const noexcept { return mUnkeptCount; }
    /**
     * Tries the waiting edits again, file first and journal second, and returns how many a
     * quit would still lose (unkeptCount). Does not reload.
     */
    QCoro::Task<size_t> keepForQuit();
    /** Tries the waiting edits again now; reloads the library when some were stored. */
    QCoro::Task<> saveUnsaved();
    /** How long the waiting edits rest before the timer tries them again. */
    void setRetryInterval(int milliseconds);

    /** Whether the window says that changes wait for space on the disk. */
    [[nodiscard]] bool showsNoSpaceNotice() const noexcept { return mShowsNoSpaceNotice; }
    [[nodiscard]] static QString noSpaceNotice();
    /** The person read the notice; it comes back only for the next full disk. */
    Q_INVOKABLE void dismissNoSpaceNotice();

    // The same operations for views, which cannot await: each starts the operation and
    // returns at once.

    Q_INVOKABLE void startSetFavorite(const QString& songId);
    Q_INVOKABLE void startRemoveFromPlaylist(const QString& songId, const QString& playlistId);
    Q_INVOKABLE void startDeletePlaylist(const QString& playlistId);
    Q_INVOKABLE void startAddAlbumToPlaylist(const QString& albumId, const QString& playlistId);
    Q_INVOKABLE void startAddToPlaylist(const QString& songId, const QString& playlistId);
    void startRenamePlaylist(std::string playlistId, std::string name);
    /** createPlaylist, then `answer` with its result (on the main thread). */
    void startCreatePlaylist(std::string name,
                             std::function<void(std::optional<std::string>)> answer);

signals:
    void noSpaceNoticeChanged();

private:
    struct SaveReport;
    struct Pending;

    /** Stores what waits, then makes the journal hold what still does. Edit thread only. */
    static SaveReport storeAndKeep(DatabaseOwner& owner, int64_t now, Pending& pending);
    /** Runs the waiting edits, `edits` after them, on the edit thread. */
    QCoro::Task<SaveReport> save(std::vector<LibraryEdit> edits);
    /** Takes in what a save left waiting; true when it stored edits that were waiting before. */
    bool takeReport(const SaveReport& report);
    /** Stores what the journal kept from an earlier run, before any edit of this one. */
    QCoro::Task<> restoreKept();
    /** Runs `work` on the library's writer; what failed (logged after `failure`), or none. */
    QCoro::Task<std::optional<std::string>> runWithWriter(std::function<void(PlaylistStore&)> work,
                                                          std::string failure);

    std::shared_ptr<DatabaseOwner> mOwner;
    LibraryModel& mLibrary;
    Clock mClock;
    QThreadPool mPool;
    // One thread: edits of this computer reach the edit log strictly in call order.
    QThreadPool mEditThread;
    // The edits the file has not taken yet and their journal; touched only on the edit thread
    // (and by the destructor once that thread is done).
    std::shared_ptr<Pending> mPending;
    size_t mUnsavedCount = 0;
    size_t mUnkeptCount = 0;
    QTimer mRetry;
    bool mShowsNoSpaceNotice = false;
    // Told once for each stretch of a full disk.
    bool mToldNoSpace = false;
};

} // namespace vorrata
