#pragma once

#include "library/CoverTitleStyle.h"
#include "library/LibraryEdit.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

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
};

/**
 * The edit chain: this computer's edits of the shared library (favourites, playlists and
 * their order), written on one dedicated thread so they reach the edit log in call order, and
 * the direct store calls for automatic playlists and playlist details. Each change that the
 * window shows reloads the library snapshot it was given afterwards.
 *
 * Main thread only: every operation starts and ends there. Database work runs on pool threads
 * through a new connection each time; its results come back only while the chain exists.
 */
class LibraryEditChain final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one edit chain.")

public:
    /** Milliseconds since 1970; called on the main thread and on pool threads. */
    using Clock = std::function<int64_t()>;

    /** A chain writing the library file at `databasePath`; `library` must outlive it. */
    LibraryEditChain(std::string databasePath, LibraryModel& library, Clock clock,
                     QObject* parent = nullptr);
    ~LibraryEditChain() override;

    /** Called after each batch of this computer's edits was written (the relay passes them on). */
    std::function<void()> onEditsApplied;

    /**
     * Stamps each change as an edit of this computer and writes the batch through the edit
     * chain; returns when it is written (or failed, logged). Then calls onEditsApplied. Does
     * not reload.
     */
    QCoro::Task<> applyEdits(std::vector<LibraryEdit::Change> changes);
    /** Flips the song's favourite at once, writes the edit, then reloads. */
    QCoro::Task<> setFavorite(std::string songId);
    /** Adds the album's songs in album order, then reloads; an empty album does nothing. */
    QCoro::Task<> addAlbumToPlaylist(std::string albumId, std::string playlistId);
    QCoro::Task<> removeFromPlaylist(std::string songId, std::string playlistId);
    /** Archives a user's playlist; deletes an automatic one outright. Then reloads. */
    QCoro::Task<> deletePlaylist(std::string playlistId);
    /** The new playlist's id once the reload shows it; absent when the write failed. */
    QCoro::Task<std::optional<std::string>> createPlaylist(std::string name);
    /** Renames through the edit chain, then reloads, so every view shows the new name. */
    QCoro::Task<> renamePlaylist(std::string playlistId, std::string name);
    /** Writes the new order; no reload. */
    QCoro::Task<> reorderPlaylist(std::string playlistId, std::vector<std::string> songIds);
    /** Renames through the edit chain when the trimmed name is new, writes the rest directly. */
    QCoro::Task<> savePlaylistDetails(PlaylistDetails details);

    // The same operations for views, which cannot await: each starts the operation and
    // returns at once.

    Q_INVOKABLE void startSetFavorite(const QString& songId);
    Q_INVOKABLE void startRemoveFromPlaylist(const QString& songId, const QString& playlistId);
    Q_INVOKABLE void startDeletePlaylist(const QString& playlistId);
    Q_INVOKABLE void startAddAlbumToPlaylist(const QString& albumId, const QString& playlistId);
    void startRenamePlaylist(std::string playlistId, std::string name);
    /** createPlaylist, then `answer` with its result (on the main thread). */
    void startCreatePlaylist(std::string name,
                             std::function<void(std::optional<std::string>)> answer);

private:
    QCoro::Task<> runWithWriter(std::function<void(PlaylistStore&)> work, std::string failure);

    std::string mDatabasePath;
    LibraryModel& mLibrary;
    Clock mClock;
    QThreadPool mPool;
    // One thread: edits of this computer reach the edit log strictly in call order.
    QThreadPool mEditThread;
};

} // namespace vorrata
