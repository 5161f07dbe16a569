/*
 * Changes to tags, covers, pictures and lyrics start on the GUI thread, run as a step on the
 * runner's own thread pool, and come back to reload the library snapshot. The edits share
 * writeAndReload, which lends the step its stores, then writes pending tags into the audio files
 * and reloads; removals follow a similar path with the Trash in place of tag writing. Reads for
 * the editing sheets mostly go through the library's query instead. Background jobs share the
 * database owner, while a QPointer taken before each wait tells whether the runner's members may
 * still be touched afterwards. Signals that covers or lyrics changed go out after the reload, so
 * listeners find the new snapshot.
 */
#include "ui/library/MetadataRunner.h"

#include "base/Detached.h"
#include "base/Log.h"
#include "database/ArtStore.h"
#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/LibraryPaths.h"
#include "database/LyricsReadStore.h"
#include "database/MetadataReadStore.h"
#include "database/MetadataStore.h"
#include "database/RemovalStore.h"
#include "database/TagQueueStore.h"
#include "database/UserLyricsStore.h"
#include "lib/image/NormalizedImage.h"
#include "media/AudioTagWriting.h"
#include "ui/kit/Background.h"
#include "ui/library/LibraryModel.h"
#include "ui/library/Trash.h"

#include <QPointer>

#include <exception>
#include <stdexcept>
#include <utility>

namespace vorrata {
namespace {

// The library's three roads log as the one library model they make up.
constexpr std::string_view kRunnerComponent = "LibraryModel";

// Puts the failed operation in front of the exception's text, so the message "disk full" logs as
// "metadata edit failed: disk full".
void logRunnerFailure(std::string_view what, const std::exception& error) {
    log(kRunnerComponent, std::string(what) + ": " + error.what());
}

// The clock counts milliseconds and the lyrics store takes seconds, so 1999 becomes 1; the rest is
// dropped, not rounded.
int64_t wholeSeconds(int64_t millis) {
    return millis / 1000; // toward zero, as the lyrics store's check times are kept
}

// Every co_await below awaits a task held in a named variable: GCC 12 destroys temporaries of
// a full expression that contains co_await twice (a lambda's captures, a by-value argument).

} // namespace

// The library, tag writer and Trash are kept as references and not owned. The database owner is
// shared, because each background job takes its own copy of the pointer.
MetadataRunner::MetadataRunner(std::shared_ptr<DatabaseOwner> owner, LibraryModel& library,
                               const AudioTagWriting& tagWriter, const Trash& trash, Clock clock,
                               QObject* parent)
    : QObject(parent), mOwner(std::move(owner)), mLibrary(library), mTagWriter(tagWriter),
      mTrash(trash), mClock(std::move(clock)) {
    // The notice is a member as well as a QObject child. It is destroyed with the members, before
    // the base class deletes its children, and takes itself off the child list then, so it is not
    // deleted twice.
    mTagNotice.setParent(this);
    // The returned task is dropped: a QCoro coroutine starts at once and runs on without its task
    // object. Capturing this is enough, since the notice holding the callback is part of the
    // runner.
    mTagNotice.onTryAgain = [this] { retryTagWrites(); };
}

// The wait blocks the calling thread until the pool is idle. Jobs carry raw pointers to mTagQueue,
// the tag writer and the Trash, so they must end before the members go; coroutines that resume
// later find their QPointer null.
MetadataRunner::~MetadataRunner() {
    // Work still running holds only the library's owner and values; its result is dropped.
    mPool.waitForDone();
}

QCoro::Task<std::optional<AlbumMetadataEdit>> MetadataRunner::albumEditFields(std::string albumId) {
    try {
        auto pending25 = mLibrary.query([albumId](DesktopLibraryReader& reader) {
            return MetadataReadStore(reader).albumInfo(albumId);
        });
        // The await belongs inside the try: an exception from the background read is rethrown
        // here, when the result is taken. The same holds in editFields and storedLyrics.
        co_return co_await std::move(pending25);
    } catch (const std::exception& error) {
        logRunnerFailure("reading album edit fields failed", error);
    }
    co_return std::nullopt;
}

// Runs on a pool thread inside writeAndReload and needs nothing of the runner. An exception from
// either store ends the step and becomes the failure text the caller gets.
void MetadataRunner::albumEditStep(MetadataStores& stores, const std::optional<std::string>& cover,
                                 const std::string& albumId, const AlbumMetadataEdit& edit) {
    if (!cover) {
        stores.metadata.applyAlbumMetadataEdit(albumId, edit);
        return;
    }
    // The album's id follows its name and artist; a song noted before the edit leads to the
    // id the album has afterwards.
    const std::optional<std::string> song = stores.art.anySongOfAlbum(albumId);
    // Say album A1 holds song s7 and the edit renames it, giving it the id A2. Looking up s7 now
    // yields A2, where the cover belongs; storing it under A1 would miss the renamed album.
    stores.metadata.applyAlbumMetadataEdit(albumId, edit);
    // An album without songs offers nothing to follow to its new id, so the edit stands and the
    // cover is not stored.
    if (!song) {
        return;
    }
    if (const auto newAlbumId = stores.art.albumIdOfSong(*song)) {
        stores.art.setAlbumArt(*newAlbumId, *cover, LibraryPaths::artDirectory());
    }
}

QCoro::Task<std::optional<std::string>>
MetadataRunner::saveAlbumEdit(std::string albumId, AlbumMetadataEdit edit,
                              std::optional<std::string> cover) {
    // Noted before the cover moves into the step, since the optional must not be relied on after
    // the move.
    const bool hasCover = cover.has_value();
    QPointer<MetadataRunner> self(this);
    auto pending26 = writeAndReload([albumId = std::move(albumId), edit = std::move(edit),
                                     cover = std::move(cover)](MetadataStores& stores) {
        albumEditStep(stores, cover, albumId, edit);
    });
    std::optional<std::string> failure = co_await std::move(pending26);
    // The token rises whenever a cover was handed in, also when the edit failed, and only after
    // writeAndReload has finished its reload.
    if (self && hasCover) {
        mLibrary.raiseArtworkToken();
    }
    co_return failure;
}

QCoro::Task<> MetadataRunner::chooseLyrics(std::string songId, LRCLIBRecord record) {
    // The time is taken before the job is queued, so a wait behind other writes does not shift it.
    const int64_t checkedAt = wholeSeconds(mClock());
    QPointer<MetadataRunner> self(this);
    // The song id is copied into the step, not moved, because the change signal needs it again
    // after the wait. The step's failure text is not used here: writeAndReload has logged it, and
    // the signal goes out either way.
    auto pending27 =
        writeAndReload([songId, record = std::move(record), checkedAt](MetadataStores& stores) {
            stores.lyrics.chooseLyrics(songId, record, checkedAt);
        });
    co_await std::move(pending27);
    if (self) {
        mLibrary.raiseLyricsChange(songId);
    }
}

namespace {

// What a runner's background part hands back: a step's failure, or what the tag writes met.
struct RunOutcome {
    // When this is set the step threw and no tags were tried, so tags is empty. Both empty means
    // the edit was stored but the tag run itself could not be carried out.
    std::optional<std::string> failure;
    std::optional<TagWriteReport> tags;
};

// Called on pool threads. Getting the store can throw just as writing can, so both sit inside the
// try; any such failure is logged and comes back as an empty result, which keeps it apart from a
// report that names failed files.
std::optional<TagWriteReport> writeTags(TagWriteQueue& queue, DatabaseOwner& owner,
                                        const AudioTagWriting& tagWriter, std::string_view what,
                                        TagWriteRequest request = TagWriteRequest::Asked) {
    try {
        auto store = owner.store<TagQueueStore>();
        return queue.writePendingTags(store, tagWriter, request);
    } catch (const std::exception& error) {
        logRunnerFailure(what, error);
    }
    return std::nullopt;
}

} // namespace

// The step is moved into the job, so whatever it uses must be captured by value or outlive the
// job. The caller gets the failure text even if the runner is gone by then, since it lives in the
// coroutine and not in the runner.
QCoro::Task<std::optional<std::string>> MetadataRunner::writeAndReload(WriterStep step) {
    QPointer<MetadataRunner> self(this);
    auto pending29 = Background::run(
        &mPool, [owner = mOwner, step = std::move(step), tagWriter = &mTagWriter,
                 queue = &mTagQueue]() mutable -> RunOutcome {
            try {
                // Opening the database is inside the try as well, so a library that cannot be
                // opened is reported like a failed step.
                LibraryDatabase& database = owner->database();
                MetadataStore metadata(database);
                ArtStore art(database);
                UserLyricsStore lyrics(database);
                // These are references to the local stores above, valid only while the step runs;
                // a step must not keep them.
                MetadataStores metadataStores{metadata, art, lyrics};
                step(metadataStores);
            } catch (const std::exception& error) {
                logRunnerFailure("metadata edit failed", error);
                // Leaving here skips the tag writes: after a failed step only the reload remains.
                return RunOutcome{std::string(error.what()), std::nullopt};
            }
            // The edit is stored; files that could not take it stay flagged for a later run.
            return RunOutcome{std::nullopt,
                              writeTags(*queue, *owner, *tagWriter, "metadata edit failed")};
        });
    RunOutcome outcome = co_await std::move(pending29);
    if (self && outcome.tags) {
        mTagNotice.attemptEnded(*outcome.tags);
    }
    // The reload also follows a failed step, so the snapshot shows what the database really holds.
    if (self) {
        auto pending30 = mLibrary.reload();
        co_await std::move(pending30);
    }
    co_return outcome.failure;
}

// Only files are written here, from values the database already holds, so no reload follows.
QCoro::Task<> MetadataRunner::retryTagWrites() {
    QPointer<MetadataRunner> self(this);
    auto pending = Background::run(
        &mPool, [owner = mOwner, tagWriter = &mTagWriter,
                 queue = &mTagQueue]() -> std::optional<TagWriteReport> {
            return writeTags(*queue, *owner, *tagWriter, "writing tags again failed");
        });
    const std::optional<TagWriteReport> report = co_await std::move(pending);
    // If the notice lists three files and the run returns nothing, the substitute report carries
    // those same three, so ending the attempt does not clear them.
    if (self) {
        // A run that could not even read its list leaves the notice as it was, ready again.
        mTagNotice.attemptEnded(report.value_or(
            TagWriteReport{.handedOver = false, .failures = mTagNotice.failures()}));
    }
}

// Passing OnItsOwn marks the run as one nobody asked for, where the other callers of writeTags
// keep the default Asked.
QCoro::Task<> MetadataRunner::writeWaitingTags() {
    QPointer<MetadataRunner> self(this);
    auto pending = Background::run(&mPool, [owner = mOwner, tagWriter = &mTagWriter,
                                            queue = &mTagQueue] {
        return writeTags(*queue, *owner, *tagWriter, "writing the waiting tags failed",
                         TagWriteRequest::OnItsOwn);
    });
    const std::optional<TagWriteReport> report = co_await std::move(pending);
    // Without a report the notice is not told anything; retryTagWrites differs because there a
    // pressed Try Again has to be ended.
    if (self && report) {
        mTagNotice.attemptEnded(*report);
    }
}

void MetadataRunner::startWritingWaitingTags() {
    runDetached(writeWaitingTags(), kRunnerComponent, "writing the waiting tags ended early");
}

QCoro::Task<std::optional<MetadataEdit>> MetadataRunner::editFields(std::string songId) {
    try {
        auto pending31 = mLibrary.query([songId](DesktopLibraryReader& reader) {
            return MetadataReadStore(reader).songTags(songId);
        });
        co_return co_await std::move(pending31);
    } catch (const std::exception& error) {
        logRunnerFailure("reading edit fields failed", error);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::string>>
MetadataRunner::saveTrackEdit(std::string songId, MetadataEdit edit,
                            std::optional<std::string> cover) {
    const bool hasCover = cover.has_value();
    QPointer<MetadataRunner> self(this);
    auto pending32 = writeAndReload([songId = std::move(songId), edit = std::move(edit),
                                     cover = std::move(cover)](MetadataStores& stores) {
        // The song's id is used again after the edit, unlike an album's, which follows its name
        // and artist.
        stores.metadata.applyMetadataEdit(songId, edit);
        if (!cover) {
            return;
        }
        // Read after the edit: a new album name or artist moves the song to another album.
        if (const auto albumId = stores.art.albumIdOfSong(songId)) {
            // The cover is stored for the album, so it is not limited to the edited song. A song
            // without an album keeps its edit and the cover is left out.
            stores.art.setAlbumArt(*albumId, *cover, LibraryPaths::artDirectory());
        }
    });
    std::optional<std::string> failure = co_await std::move(pending32);
    if (self && hasCover) {
        mLibrary.raiseArtworkToken();
    }
    co_return failure;
}

void MetadataRunner::applyBulkChanges(MetadataStore& metadata, const std::vector<std::string>& ids,
                                    const BulkMetadataChanges& changes) {
    metadata.applyBulkChanges(ids, changes);
}

// The store's return value is dropped on purpose, so only an exception counts as a failure for
// setArtistImage.
void MetadataRunner::saveArtistImage(ArtStore& art, const std::string& artistId,
                                   const std::string& bytes) {
    (void)art.setArtistImage(artistId, bytes, LibraryPaths::artistImagesDirectory());
}

QCoro::Task<std::optional<std::string>>
MetadataRunner::applyBulkChanges(std::vector<std::string> ids, BulkMetadataChanges changes) {
    // No QPointer is needed: after the wait only the result is used, none of the runner's members.
    // The same goes for setArtistImage.
    auto pending33 = writeAndReload(
        [ids = std::move(ids), changes = std::move(changes)](MetadataStores& stores) {
            // The first argument selects the static overload, which writes directly; the member
            // overload would queue another job.
            applyBulkChanges(stores.metadata, ids, changes);
        });
    co_return co_await std::move(pending33);
}

QCoro::Task<std::optional<std::string>> MetadataRunner::setArtistImage(std::string artistId,
                                                                       std::string bytes) {
    auto pending34 = writeAndReload(
        [artistId = std::move(artistId), bytes = std::move(bytes)](MetadataStores& stores) {
            saveArtistImage(stores.art, artistId, bytes);
        });
    co_return co_await std::move(pending34);
}

// Three waits in a row: the lookup, the decoding and the storing. Each of the first two can end
// the search quietly, and nothing is written until a picture has been decoded.
QCoro::Task<> MetadataRunner::findAlbumArt(std::string albumId, std::string artistName,
                                         std::string albumName) {
    // Calling an empty std::function would throw, so an unset lookup ends here.
    if (!albumArtFetch) {
        co_return;
    }
    QPointer<MetadataRunner> self(this);
    auto pending35 = albumArtFetch(std::move(artistName), std::move(albumName));
    const std::optional<std::string> found = co_await std::move(pending35);
    // The runner may have gone during the lookup, and the next step needs its thread pool.
    if (!self || !found) {
        co_return;
    }
    // Decoding a downloaded picture can take a while; it runs beside the GUI thread.
    auto pending36 = Background::run(
        &mPool, [found = std::move(*found)] { return normalizedImageData(found); });
    std::optional<std::string> cover = co_await std::move(pending36);
    if (!self || !cover) {
        co_return;
    }
    auto pending37 = writeAndReload(
        [albumId = std::move(albumId), cover = std::move(*cover)](MetadataStores& stores) {
            stores.art.setAlbumArt(albumId, cover, LibraryPaths::artDirectory());
        });
    co_await std::move(pending37);
    if (self) {
        mLibrary.raiseArtworkToken();
    }
}

QCoro::Task<> MetadataRunner::saveLyricsToFile(std::string songId) {
    QPointer<MetadataRunner> self(this);
    auto pending38 = writeAndReload(
        [songId](MetadataStores& stores) { (void)stores.lyrics.saveLyricsToFile(songId); });
    co_await std::move(pending38);
    // Raised after the reload and whether or not the file took the lyrics, so views read the state
    // afresh.
    if (self) {
        mLibrary.raiseLyricsChange(songId);
    }
}

QCoro::Task<> MetadataRunner::removeLyrics(std::string songId) {
    const int64_t checkedAt = wholeSeconds(mClock());
    QPointer<MetadataRunner> self(this);
    auto pending39 = writeAndReload([songId, checkedAt](MetadataStores& stores) {
        stores.lyrics.removeLyrics(songId, checkedAt);
    });
    co_await std::move(pending39);
    if (self) {
        mLibrary.raiseLyricsChange(songId);
    }
}

QCoro::Task<std::optional<StoredLyrics>> MetadataRunner::storedLyrics(std::string songId) {
    try {
        auto pending40 = mLibrary.query([songId](DesktopLibraryReader& reader) {
            return LyricsReadStore(reader).storedLyrics(songId);
        });
        co_return co_await std::move(pending40);
    } catch (const std::exception&) {
        // The sheet shows no lyrics when they cannot be read; there is nothing more to tell.
    }
    co_return std::nullopt;
}

QCoro::Task<bool> MetadataRunner::canSaveLyricsToFile(std::string songId) {
    // The job catches its own exceptions and holds the owner and the id by value, so the answer
    // does not depend on the runner after the wait.
    auto pending41 = Background::run(&mPool, [owner = mOwner, songId] {
        try {
            return owner->store<UserLyricsStore>().canSaveLyricsToFile(songId);
        } catch (const std::exception&) {
            // Not offered is the sound answer when the library cannot tell.
            return false;
        }
    });
    co_return co_await std::move(pending41);
}

// The job returns a text only when the Trash could not be made ready; other failures are logged
// and return nothing. The order inside is fixed: check the Trash, take the rows out, move the
// files, record those that were refused.
QCoro::Task<> MetadataRunner::removeFromLibrary(RemovalStep step) {
    QPointer<MetadataRunner> self(this);
    auto pending42 = Background::run(&mPool, [owner = mOwner, step = std::move(step),
                                              trash = &mTrash,
                                              clock = mClock]() -> std::optional<std::string> {
        std::vector<std::string> paths;
        // Declared outside the try because the same store records refused files at the end, but
        // filled inside it because opening the database can throw.
        std::optional<RemovalStore> removals;
        try {
            removals.emplace(owner->database());
            // Every file's Trash is made ready before a row goes: when one cannot be had, the
            // songs stay in the library and their files where they are.
            RemovalStore checked =
                removals->checkingTrash([trash](const std::vector<std::string>& files) {
                    // The first file without a Trash stops the whole removal. With three files and
                    // the second one failing, the message speaks of all three, since none of them
                    // is moved.
                    for (const std::string& file : files) {
                        try {
                            trash->prepareFor(file);
                        } catch (const TrashUnavailable& error) {
                            logRunnerFailure("trash failed for " + file, error);
                            throw TrashUnavailable(trashKeptMessage(files.size(), error.what()));
                        }
                    }
                });
            // The step must work on the checking store; run on the plain one, it would skip the
            // Trash check.
            paths = step(checked);
        } catch (const TrashUnavailable& kept) {
            // This handler has to stand before the general one, which would also catch this
            // exception and lose its message for the window. The cause was logged where it was
            // thrown.
            return kept.what();
        } catch (const std::exception& error) {
            logRunnerFailure("remove from library failed", error);
            return std::nullopt;
        }
        std::vector<std::string> refused;
        // One refused file does not stop the rest: with a, b and c returned and b refused, a and c
        // are moved and only b is recorded.
        for (const std::string& file : paths) {
            try {
                trash->moveToTrash(file);
            } catch (const std::exception& error) {
                logRunnerFailure("trash failed for " + file, error);
                refused.push_back(file);
            }
        }
        // The songs are gone from the library but these files stay where they were; recorded
        // like a removal without the Trash, the next scan leaves them out instead of bringing
        // the songs back.
        try {
            removals->recordRemovedFiles(refused, clock());
        } catch (const std::exception& error) {
            logRunnerFailure("recording files the Trash refused failed", error);
        }
        return std::nullopt;
    });
    const std::optional<std::string> kept = co_await std::move(pending42);
    if (self && kept) {
        emit trashUnavailable(QString::fromStdString(*kept));
    }
    // The reload follows every outcome, a removal that was held back included.
    if (self) {
        auto pending43 = mLibrary.reload();
        co_await std::move(pending43);
    }
}

// Any count other than one, zero included, takes the plural. The full stop is added here, so the
// reason should come without one.
std::string MetadataRunner::trashKeptMessage(size_t files, const std::string& reason) {
    return (files == 1 ? "The file stays where it is and its song stays in the library: "
                       : "The files stay where they are and their songs stay in the library: ") +
           reason + ".";
}

// The store takes a list, so the single id is wrapped. The returned paths are the files
// removeFromLibrary then moves to the Trash.
std::vector<std::string> MetadataRunner::removeSongStep(RemovalStore& removals,
                                                      const std::string& songId, bool moveToTrash) {
    return removals.removeSongs({songId}, moveToTrash);
}

std::vector<std::string> MetadataRunner::removeAlbumStep(RemovalStore& removals,
                                                       const std::string& albumId,
                                                       bool moveToTrash) {
    return removals.removeAlbum(albumId, moveToTrash);
}

std::vector<std::string> MetadataRunner::removeArtistStep(RemovalStore& removals,
                                                        const std::string& artistId,
                                                        bool moveToTrash) {
    return removals.removeArtist(artistId, moveToTrash);
}

// ---------------------------------------------------------------------------------------------
// Forms for views

void MetadataRunner::startFindAlbumArt(const QString& albumId, const QString& artistName,
                                     const QString& albumName) {
    // The task is dropped and the coroutine runs on by itself. Its parameters are held by value,
    // so the view's strings need not live longer than this call.
    findAlbumArt(albumId.toStdString(), artistName.toStdString(), albumName.toStdString());
}

void MetadataRunner::startSaveLyricsToFile(const QString& songId) {
    saveLyricsToFile(songId.toStdString());
}

void MetadataRunner::startRemoveLyrics(const QString& songId) {
    removeLyrics(songId.toStdString());
}

void MetadataRunner::startRemoveFromLibrary(const QString& kind, const QString& id,
                                          bool moveToTrash) {
    const std::string target = id.toStdString();
    RemovalStep step;
    if (kind == QLatin1String("song")) {
        // The lambda copies the id and the flag, which it needs on the pool thread after this
        // function has returned. The step functions are static, so the runner is not captured.
        step = [=](RemovalStore& w) { return removeSongStep(w, target, moveToTrash); };
    } else if (kind == QLatin1String("album")) {
        step = [=](RemovalStore& w) { return removeAlbumStep(w, target, moveToTrash); };
    } else if (kind == QLatin1String("artist")) {
        step = [=](RemovalStore& w) { return removeArtistStep(w, target, moveToTrash); };
    } else {
        // The comparison is exact: "Song" or any unknown kind removes nothing and does not reload.
        return;
    }
    removeFromLibrary(std::move(step));
}

} // namespace vorrata
