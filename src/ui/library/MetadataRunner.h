#pragma once

#include "database/MetadataEdit.h"
#include "database/StoredLyrics.h"
#include "lyrics_text/LRCLIBRecord.h"
#include "media/TagWriteQueue.h"
#include "ui/library/TagWriteNotice.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class ArtStore;
class AudioTagWriting;
class DatabaseOwner;
class LibraryModel;
class MetadataStore;
class RemovalStore;
class TagQueueStore;
class Trash;
class UserLyricsStore;

/**
 * The metadata runner: a change of songs' tags, covers, artist pictures or lyrics runs as a
 * store step, then the pending tag writes go into the audio files, then the library snapshot
 * reloads, whatever happened. Removals from the library take the same road, with the Trash in
 * place of the tag writes.
 *
 * Each change takes the stores it writes through from the library's owner, so a library that
 * could not be opened at start is tried again by the next change; they share the library's one
 * writer, whose lock orders their work with the program's other writes. A change on a library
 * that cannot be opened fails, is logged and still reloads.
 *
 * Main thread only: every operation starts and ends there. Store and file work runs on pool
 * threads; its results come back only while the runner exists.
 */
class MetadataRunner final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one runner.")
    /** Files that kept their old tags after the last attempt, told in the window. */
    Q_PROPERTY(vorrata::TagWriteNotice* tagWriteNotice READ tagWriteNotice CONSTANT FINAL)

public:
    /** Milliseconds since 1970; called on the main thread and on pool threads. */
    using Clock = std::function<int64_t()>;
    /** The stores a metadata change writes through. */
    struct MetadataStores {
        MetadataStore& metadata;
        ArtStore& art;
        UserLyricsStore& lyrics;
    };
    /** A metadata change: writes through the stores, throwing on the first failure. */
    using WriterStep = std::function<void(MetadataStores&)>;
    /** A removal: takes songs out and returns the file paths to move to the Trash. */
    using RemovalStep = std::function<std::vector<std::string>(RemovalStore&)>;
    /** Looks up an album's cover online: (artist, album) to the picture's bytes, or none. */
    using AlbumArtFetch =
        std::function<QCoro::Task<std::optional<std::string>>(std::string, std::string)>;

    /**
     * A runner that writes through the stores of `owner` and reloads `library`. `library`,
     * `tagWriter` and `trash` must outlive the runner and every task it started.
     */
    MetadataRunner(std::shared_ptr<DatabaseOwner> owner, LibraryModel& library,
                   const AudioTagWriting& tagWriter, const Trash& trash, Clock clock,
                   QObject* parent = nullptr);
    ~MetadataRunner() override;

    /** The library snapshot the runner reloads (the editing sheets read their rows there). */
    [[nodiscard]] LibraryModel& library() const noexcept { return mLibrary; }

    [[nodiscard]] TagWriteNotice* tagWriteNotice() noexcept { return &mTagNotice; }

    /** The online cover lookup of findAlbumArt; without it findAlbumArt does nothing. */
    AlbumArtFetch albumArtFetch;

    /**
     * Runs `step` through the stores, then writes the pending tags into the audio files (only
     * after a step that succeeded), then reloads, whatever happened. Failures are logged; the
     * result is the description of a step failure (a tag write that fails is not one: the edit
     * is stored, the file stays flagged and tagWriteNotice names it).
     */
    QCoro::Task<std::optional<std::string>> writeAndReload(WriterStep step);
    /** Writes the pending tags again (the notice's Try Again); the notice follows the result. */
    QCoro::Task<> retryTagWrites();
    /**
     * Writes the tags that wait for files which are there now, as the program does on its own
     * at start and after each scan; a file away (no file at its path) waits on untried. The
     * notice tells a file that fails once for as long as it fails (TagWriteNotice). No reload:
     * the library holds these values already. On a library that cannot be opened now it logs
     * why and leaves the notice as it was.
     */
    QCoro::Task<> writeWaitingTags();
    /** writeWaitingTags, started and left to run. */
    void startWritingWaitingTags();
    /** The song's editable fields through the library's query(); absent (logged) on failure. */
    QCoro::Task<std::optional<MetadataEdit>> editFields(std::string songId);
    QCoro::Task<std::optional<AlbumMetadataEdit>> albumEditFields(std::string albumId);
    /**
     * The song edit; a new cover lands on the song's album after the edit. The result is the
     * failure's description when the edit was not stored.
     */
    QCoro::Task<std::optional<std::string>> saveTrackEdit(std::string songId, MetadataEdit edit,
                                                          std::optional<std::string> cover);
    /**
     * The album edit; any cover bytes (empty too) raise the library's artworkToken. The result
     * is the failure's description when the edit was not stored.
     */
    QCoro::Task<std::optional<std::string>>
    saveAlbumEdit(std::string albumId, AlbumMetadataEdit edit, std::optional<std::string> cover);
    /**
     * The album edit's step: with a cover, it lands on the album the edited songs belong to
     * afterwards (a renamed album has a new id).
     */
    static void albumEditStep(MetadataStores& stores, const std::optional<std::string>& cover,
                              const std::string& albumId, const AlbumMetadataEdit& edit);
    static void applyBulkChanges(MetadataStore& metadata, const std::vector<std::string>& ids,
                                 const BulkMetadataChanges& changes);
    static void saveArtistImage(ArtStore& art, const std::string& artistId,
                                const std::string& bytes);
    /** applyBulkChanges through the runner; the failure's description when not stored. */
    QCoro::Task<std::optional<std::string>> applyBulkChanges(std::vector<std::string> ids,
                                                             BulkMetadataChanges changes);
    /** saveArtistImage through the runner; the failure's description when not stored. */
    QCoro::Task<std::optional<std::string>> setArtistImage(std::string artistId, std::string bytes);
    /**
     * Looks the cover up online; a readable picture is stored through the runner and raises
     * artworkToken. Nothing found, or nothing readable: nothing happens.
     */
    QCoro::Task<> findAlbumArt(std::string albumId, std::string artistName, std::string albumName);
    /** Stores the user's pick through the runner, then raises the library's lyricsChange. */
    QCoro::Task<> chooseLyrics(std::string songId, LRCLIBRecord record);
    QCoro::Task<> saveLyricsToFile(std::string songId);
    QCoro::Task<> removeLyrics(std::string songId);
    /** The song's stored lyrics through the library's query(); absent on any failure. */
    QCoro::Task<std::optional<StoredLyrics>> storedLyrics(std::string songId);
    /** Whether the lyrics may go into the song's file; false on any failure. */
    QCoro::Task<bool> canSaveLyricsToFile(std::string songId);
    /**
     * Runs the removal, moves the returned files to the Trash (a refused file is logged and
     * recorded as removed, so no scan brings it back), then reloads. A removal to the Trash
     * where a file's Trash cannot be made removes nothing and says why in trashUnavailable.
     */
    QCoro::Task<> removeFromLibrary(RemovalStep step);
    /** What the window says when no Trash could take the files of a removal. */
    [[nodiscard]] static std::string trashKeptMessage(size_t files, const std::string& reason);
    static std::vector<std::string> removeSongStep(RemovalStore& removals,
                                                   const std::string& songId, bool moveToTrash);
    static std::vector<std::string> removeAlbumStep(RemovalStore& removals,
                                                    const std::string& albumId, bool moveToTrash);
    static std::vector<std::string> removeArtistStep(RemovalStore& removals,
                                                     const std::string& artistId, bool moveToTrash);

    // The same operations for views, which cannot await: each starts the operation and
    // returns at once.

    Q_INVOKABLE void startFindAlbumArt(const QString& albumId, const QString& artistName,
                                       const QString& albumName);
    Q_INVOKABLE void startSaveLyricsToFile(const QString& songId);
    Q_INVOKABLE void startRemoveLyrics(const QString& songId);
    /** removeFromLibrary of a song ("song"), album ("album") or artist ("artist"). */
    Q_INVOKABLE void startRemoveFromLibrary(const QString& kind, const QString& id,
                                            bool moveToTrash);

signals:
    /** A removal to the Trash removed nothing: `message` says why, for the window. */
    void trashUnavailable(const QString& message);

private:
    std::shared_ptr<DatabaseOwner> mOwner;
    LibraryModel& mLibrary;
    const AudioTagWriting& mTagWriter;
    const Trash& mTrash;
    Clock mClock;
    // One tag-write run at a time for the library: a runner that finds one going on hands its
    // songs to it and goes on to reload.
    TagWriteQueue mTagQueue;
    TagWriteNotice mTagNotice;
    QThreadPool mPool;
};

} // namespace vorrata
