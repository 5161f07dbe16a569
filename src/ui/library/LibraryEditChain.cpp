/*
 * Turns changes to favorites and playlists into stamped edits and carries them to the library
 * database in order. An edit goes through applyEdits to save, whose job on the single edit thread
 * appends it to the shared Pending queue, stores what the file takes and journals the rest. The
 * SaveReport comes back to the waiting coroutine, where takeReport updates the counts, the model's
 * unsaved edits, the retry timer and the disk-full notice. Changes to automatic playlists and
 * cover details run through a PlaylistStore on a second pool instead. Coroutines test a QPointer
 * after an await, since this object may be gone by then.
 */
#include "ui/library/LibraryEditChain.h"

#include "base/Log.h"
#include "base/UnicodeText.h"
#include "database/DatabaseOwner.h"
#include "database/EditLogStore.h"
#include "database/FavoriteSteps.h"
#include "database/LocalEdits.h"
#include "database/PlaylistStore.h"
#include "database/UnsavedEditJournal.h"
#include "database/WriteFailure.h"
#include "base/SecureRandom.h"
#include "ui/kit/Background.h"
#include "ui/library/LibraryModel.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace vorrata {
namespace {

// The library's three roads log as the one library model they make up.
constexpr std::string_view kChainComponent = "LibraryEditChain";
// Edits waiting for the file are tried again this long after the last try.
constexpr int kRetryIntervalMs = 30000;

void logChainFailure(std::string_view what, const std::exception& error) {
    log(kChainComponent, std::string(what) + ": " + error.what());
}

// Playlists are told apart by id alone: an id starting with "auto_" goes to PlaylistStore, any
// other becomes an edit.
bool isAutoPlaylist(const std::string& playlistId) {
    return playlistId.rfind("auto_", 0) == 0;
}

// A batch of one change.
template <class Kind> std::vector<LibraryEdit::Change> oneChange(Kind kind) {
    std::vector<LibraryEdit::Change> changes(1);
    changes[0].value = std::move(kind);
    return changes;
}

// Every co_await below awaits a task held in a named variable: GCC 12 destroys temporaries of
// a full expression that contains co_await twice (a lambda's captures, a by-value argument).

// Whether `songId` waits, unsaved, to be added to the playlist: shown in its place already, so
// adding it again changes nothing.
bool waitsToBeAdded(const std::vector<LibraryEdit>& unsaved, const std::string& songId,
                    const std::string& playlistId) {
    // Starting from an empty member list leaves only what the unsaved edits themselves add, so
    // songs already stored in the playlist are not found here.
    const std::vector<std::string> added = playlistMembersAfter({}, playlistId, unsaved);
    return std::find(added.begin(), added.end(), songId) != added.end();
}

} // namespace

// What one save left: the edits still waiting, whether a full disk held them back, and how many
// of them the journal does not hold either.
struct LibraryEditChain::SaveReport {
    std::vector<LibraryEdit> waiting;
    bool noSpace = false;
    size_t unkept = 0;
};

// The edit thread's state: what waits for the file, oldest first, and what the journal holds.
struct LibraryEditChain::Pending {
    explicit Pending(const std::string& path) : journal(path) {}
    std::deque<LibraryEdit> waiting;
    UnsavedEditJournal journal;
    // The ids of the edits the journal holds, in its order.
    std::vector<std::string> kept;
};

namespace {

// Stores the waiting edits in order, as many as the file takes. An edit the file refuses for
// good goes (logged) and the next one is tried; a refusal that may pass keeps it and all after
// it for another try, so no edit ever overtakes one made before it.
bool storeWaiting(DatabaseOwner& owner, int64_t now, std::deque<LibraryEdit>& waiting) {
    // Each turn either returns or removes at least the front edit, so the loop ends. With A, B and
    // C waiting, if A is stored and B refused for good, A is erased, B dropped, and the next turn
    // tries C alone.
    while (!waiting.empty()) {
        const std::vector<LibraryEdit> batch(waiting.begin(), waiting.end());
        std::exception_ptr failure;
        size_t stored = 0;
        try {
            // The store logs an edit that fails and leaves it and the rest unwritten.
            const auto result = owner.store<EditLogStore>().applyEditBatch(batch, now);
            // Counts only the unbroken run of decided edits from the front. Stopping at the first
            // id without a decision keeps the erase below from removing an edit that was not
            // written.
            while (stored < batch.size() && result.decisions.count(batch[stored].id) > 0) {
                ++stored;
            }
            failure = result.failure;
        } catch (const std::exception&) {
            // When the call throws instead of reporting a failure, stored is still 0, so the whole
            // batch stays queued and the error is classified like a reported one.
            failure = std::current_exception();
        }
        waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(stored));
        // Without a failure there is nothing to classify, and with an empty queue there is no
        // front edit to blame.
        if (!failure || waiting.empty()) {
            return false;
        }
        const WriteFailure kind = classifyWriteFailure(failure, owner.file());
        // The kind decides between waiting and dropping. Only a lasting refusal may cost an edit;
        // anything else leaves the queue untouched from the failed edit on.
        if (kind != WriteFailure::Lasting) {
            log(kChainComponent, std::to_string(waiting.size()) +
                                     " edits wait in memory for the library to take them");
            return kind == WriteFailure::NoSpace;
        }
        log(kChainComponent, "dropping edit " + waiting.front().id + ", which the library refuses");
        waiting.pop_front();
    }
    return false;
}

// Ids are enough to compare the queue with the journal, so storeAndKeep need not compare whole
// edits.
std::vector<std::string> idsOf(const std::deque<LibraryEdit>& edits) {
    std::vector<std::string> ids;
    ids.reserve(edits.size());
    for (const LibraryEdit& edit : edits) {
        ids.push_back(edit.id);
    }
    return ids;
}

} // namespace

// Written only when what waits changed, so the timer's tries on a full disk rewrite nothing.
LibraryEditChain::SaveReport LibraryEditChain::storeAndKeep(DatabaseOwner& owner, int64_t now,
                                                            Pending& pending) {
    SaveReport report;
    report.noSpace = storeWaiting(owner, now, pending.waiting);
    std::vector<std::string> ids = idsOf(pending.waiting);
    // Compares ids and their order. Once the last waiting edit is stored, ids is empty and differs
    // from kept, so the journal is written then as well.
    if (ids != pending.kept) {
        if (pending.journal.keep({pending.waiting.begin(), pending.waiting.end()})) {
            // kept changes only after a successful write. After a failed one it still differs from
            // the queue, which makes the next call try the journal again.
            pending.kept = std::move(ids);
        } else {
            // What an earlier journal holds still goes at the next start.
            report.unkept = static_cast<size_t>(
                std::count_if(ids.begin(), ids.end(), [&](const std::string& id) {
                    return std::find(pending.kept.begin(), pending.kept.end(), id) ==
                           pending.kept.end();
                }));
        }
    } else {
        // Made once the library's folder is there, while the disk has room.
        pending.journal.reserve();
    }
    report.waiting.assign(pending.waiting.begin(), pending.waiting.end());
    return report;
}

LibraryEditChain::LibraryEditChain(std::shared_ptr<DatabaseOwner> owner, LibraryModel& library,
                                   Clock clock, QObject* parent)
    : QObject(parent), mOwner(std::move(owner)), mLibrary(library), mClock(std::move(clock)),
      mPending(std::make_shared<Pending>(mOwner->file().string())) {
    // One thread means one job at a time, in the order queued. Both the order of the edits and the
    // unlocked use of Pending rest on this.
    mEditThread.setMaxThreadCount(1);
    // takeReport starts the timer anew after each save that leaves edits waiting, so the interval
    // runs from the last try and tries do not pile up.
    mRetry.setSingleShot(true);
    mRetry.setInterval(kRetryIntervalMs);
    connect(&mRetry, &QTimer::timeout, this, [this] { saveUnsaved(); });
    // Queued on the edit thread before any edit of this run can be.
    restoreKept();
}

LibraryEditChain::~LibraryEditChain() {
    // Work still running holds only the owner and values; its result is dropped.
    mEditThread.waitForDone();
    mPool.waitForDone();
    // The last chance for edits still waiting to reach the file; the journal keeps the rest
    // for the next start.
    if (!mPending->waiting.empty()) {
        // Runs directly instead of through save, because no coroutine could take up the result
        // while the object is being destroyed.
        const SaveReport report = storeAndKeep(*mOwner, mClock(), *mPending);
        if (report.unkept > 0) {
            log(kChainComponent, std::to_string(report.unkept) +
                                     " edits are lost: neither the library nor its journal could "
                                     "take them before quitting");
        } else if (!report.waiting.empty()) {
            log(kChainComponent, std::to_string(report.waiting.size()) +
                                     " edits are kept in the journal for the next start");
        }
    }
}

QCoro::Task<> LibraryEditChain::restoreKept() {
    // Becomes null when this object is destroyed, which can happen while the job runs; members are
    // used after the await only if it is still set.
    QPointer<LibraryEditChain> self(this);
    // The job captures shared pointers and a copy of the clock, never this, so it can finish
    // without the object.
    auto restoring =
        Background::run(&mEditThread, [owner = mOwner, clock = mClock, pending = mPending] {
            std::vector<LibraryEdit> kept = pending->journal.load();
            const size_t count = kept.size();
            // Replaces the queue instead of appending to it; being the first job on the edit
            // thread, it finds no edits of this run there.
            pending->waiting.assign(std::make_move_iterator(kept.begin()),
                                    std::make_move_iterator(kept.end()));
            // The loaded edits are by definition what the journal holds. If none can be stored
            // now, the ids match and the journal is not rewritten.
            pending->kept = idsOf(pending->waiting);
            if (count > 0) {
                log(kChainComponent,
                    std::to_string(count) + " edits kept from the last run are stored");
            }
            return std::pair(count, storeAndKeep(*owner, clock(), *pending));
        });
    const auto [count, report] = co_await std::move(restoring);
    if (!self || count == 0) {
        co_return;
    }
    (void)takeReport(report);
    // Fewer waiting than loaded means some left the queue, so listeners are told and the model is
    // read again. If all still wait, takeReport has already handed them to the model.
    if (report.waiting.size() < count) {
        if (onEditsApplied) {
            onEditsApplied();
        }
        auto reloading = mLibrary.reload();
        co_await std::move(reloading);
    }
}

// Queues the edits behind those already waiting and tries the whole queue. An empty list is
// therefore a plain retry, which is how saveUnsaved and keepForQuit use it.
QCoro::Task<LibraryEditChain::SaveReport> LibraryEditChain::save(std::vector<LibraryEdit> edits) {
    auto pending5 =
        Background::run(&mEditThread, [owner = mOwner, clock = mClock, pending = mPending,
                                       edits = std::move(edits)]() mutable {
            // Appended inside the job, so the queue is touched on the edit thread only and a new
            // edit stays behind the older ones.
            pending->waiting.insert(pending->waiting.end(), std::make_move_iterator(edits.begin()),
                                    std::make_move_iterator(edits.end()));
            return storeAndKeep(*owner, clock(), *pending);
        });
    co_return co_await std::move(pending5);
}

// Brings the main-thread state in line with a finished save and tells whether the queue became
// shorter than at the last report.
bool LibraryEditChain::takeReport(const SaveReport& report) {
    // Has to be read before mUnsavedCount is overwritten. With 3 waiting before, a report of 1
    // gives true; a report of 4, after a new edit joined them, gives false.
    const bool storedWaiting = report.waiting.size() < mUnsavedCount;
    mUnsavedCount = report.waiting.size();
    mUnkeptCount = report.unkept;
    mLibrary.setUnsavedEdits(report.waiting);
    if (report.waiting.empty()) {
        mRetry.stop();
        // Forgetting this once the queue is empty lets a later full disk show the notice again.
        mToldNoSpace = false;
        if (mShowsNoSpaceNotice) {
            mShowsNoSpaceNotice = false;
            emit noSpaceNoticeChanged();
        }
    } else {
        mRetry.start();
        // The notice is raised once per spell of waiting. mToldNoSpace stays set after the user
        // dismisses it, so the retries do not bring it back.
        if (report.noSpace && !mToldNoSpace) {
            mToldNoSpace = true;
            mShowsNoSpaceNotice = true;
            emit noSpaceNoticeChanged();
        }
    }
    return storedWaiting;
}

QCoro::Task<> LibraryEditChain::applyEdits(std::vector<LibraryEdit::Change> changes) {
    // Stamped before the edits are queued, so an edit that waits for the file keeps the time of
    // the user's action and not that of the later save.
    std::vector<LibraryEdit> edits = stampLocalEdits(std::move(changes), mClock());
    QPointer<LibraryEditChain> self(this);
    auto saving = save(std::move(edits));
    const SaveReport report = co_await std::move(saving);
    if (self) {
        (void)takeReport(report);
    }
    // self is tested a second time because takeReport emits a signal, and its handlers run before
    // this line.
    if (self && onEditsApplied) {
        onEditsApplied();
    }
}

// The retry timer's work: save again with nothing new, and notify and reload only if the queue got
// shorter.
QCoro::Task<> LibraryEditChain::saveUnsaved() {
    QPointer<LibraryEditChain> self(this);
    auto saving = save({});
    const SaveReport report = co_await std::move(saving);
    if (!self || !takeReport(report)) {
        co_return;
    }
    if (onEditsApplied) {
        onEditsApplied();
    }
    // The callback is foreign code, so the object is checked again before its library is used.
    if (self) {
        auto reloading = mLibrary.reload();
        co_await std::move(reloading);
    }
}

// The empty save runs after all saves queued earlier, so the count it returns covers their edits
// too: those that would be lost by quitting now.
QCoro::Task<size_t> LibraryEditChain::keepForQuit() {
    QPointer<LibraryEditChain> self(this);
    auto saving = save({});
    const SaveReport report = co_await std::move(saving);
    if (self) {
        (void)takeReport(report);
    }
    co_return report.unkept;
}

void LibraryEditChain::setRetryInterval(int milliseconds) {
    mRetry.setInterval(milliseconds);
}

QString LibraryEditChain::noSpaceNotice() {
    return QStringLiteral("Changes cannot be saved while the disk is full. They are kept and "
                          "saved once there is space again.");
}

void LibraryEditChain::dismissNoSpaceNotice() {
    if (mShowsNoSpaceNotice) {
        mShowsNoSpaceNotice = false;
        emit noSpaceNoticeChanged();
    }
}

QCoro::Task<> LibraryEditChain::setFavorite(std::string songId) {
    // The model flips first and returns the new state, so the edit records a definite value
    // instead of a toggle, and storing it late still gives what the user chose.
    const bool favorite = mLibrary.flipFavorite(songId);
    QPointer<LibraryEditChain> self(this);
    auto pending6 = applyEdits(oneChange(LibraryEdit::Favorite{songId, favorite}));
    co_await std::move(pending6);
    if (self) {
        auto pending7 = mLibrary.reload();
        co_await std::move(pending7);
    }
}

QCoro::Task<> LibraryEditChain::addAlbumToPlaylist(std::string albumId, std::string playlistId) {
    QPointer<LibraryEditChain> self(this);
    std::vector<Track> songs;
    try {
        // The lambda copies albumId because the query may run after this statement, apart from the
        // coroutine's own variables.
        auto pending8 = mLibrary.query([albumId](DesktopLibraryReader& reader) {
            return LibraryModel::albumSongs(reader, albumId);
        });
        songs = co_await std::move(pending8);
    } catch (const std::exception& error) {
        logChainFailure("reading album for playlist add failed", error);
        co_return;
    }
    // An album without songs makes no edit and causes no reload.
    if (!self || songs.empty()) {
        co_return;
    }
    std::vector<LibraryEdit::Change> changes;
    for (const Track& song : songs) {
        // Skips only songs whose addition still waits. With 10 songs of which 2 wait, the batch
        // holds 8 changes.
        if (!waitsToBeAdded(mLibrary.unsavedEdits(), song.id, playlistId)) {
            changes.push_back({LibraryEdit::AddToPlaylist{playlistId, song.id}});
        }
    }
    if (changes.empty()) {
        co_return;
    }
    // All songs go in one call, so they are queued side by side and no other edit can come between
    // them.
    auto pending9 = applyEdits(std::move(changes));
    co_await std::move(pending9);
    if (self) {
        auto pending10 = mLibrary.reload();
        co_await std::move(pending10);
    }
}

QCoro::Task<> LibraryEditChain::addToPlaylist(std::string songId, std::string playlistId) {
    // Checked before anything is stamped, so a repeated click while the disk is full does not
    // queue the same addition twice.
    if (waitsToBeAdded(mLibrary.unsavedEdits(), songId, playlistId)) {
        co_return;
    }
    QPointer<LibraryEditChain> self(this);
    auto pending = applyEdits(oneChange(LibraryEdit::AddToPlaylist{playlistId, songId}));
    co_await std::move(pending);
    if (self) {
        auto reloaded = mLibrary.reload();
        co_await std::move(reloaded);
    }
}

// Runs work with a PlaylistStore on the second pool, outside the edit queue and its journal. A
// failure is logged and returned as text, not retried; nullopt means that work did not throw.
QCoro::Task<std::optional<std::string>>
LibraryEditChain::runWithWriter(std::function<void(PlaylistStore&)> work, std::string failure) {
    auto pending11 =
        Background::run(&mPool,
                        [owner = mOwner, work = std::move(work),
                         failure = std::move(failure)]() -> std::optional<std::string> {
                            try {
                                PlaylistStore playlists = owner->store<PlaylistStore>();
                                work(playlists);
                            } catch (const std::exception& error) {
                                // Caught inside the job, so a std::exception becomes a return
                                // value for the caller instead of passing through the await.
                                logChainFailure(failure, error);
                                return std::string(error.what());
                            }
                            return std::nullopt;
                        });
    co_return co_await std::move(pending11);
}

QCoro::Task<> LibraryEditChain::removeFromPlaylist(std::string songId, std::string playlistId) {
    QPointer<LibraryEditChain> self(this);
    // Membership of the favorites playlist is the song's favorite flag, so removing the song there
    // clears the flag instead of editing a member list.
    if (playlistId == FavoriteSteps::favoritesPlaylistId()) {
        auto pending12 = applyEdits(oneChange(LibraryEdit::Favorite{songId, false}));
        co_await std::move(pending12);
    } else if (isAutoPlaylist(playlistId)) {
        // The writer excludes the song, refills the playlist and logs its new content as one
        // edit of its own, which onEditsApplied lets the relay pass on.
        auto pending13 = runWithWriter(
            [songId, playlistId](PlaylistStore& playlists) {
                playlists.removeFromPlaylist(songId, playlistId);
            },
            "removing from playlist failed");
        // The returned error text is not used here; runWithWriter has already logged it, and the
        // reload below shows what the playlist really holds.
        co_await std::move(pending13);
        if (self && onEditsApplied) {
            onEditsApplied();
        }
    } else {
        auto pending14 = applyEdits(oneChange(LibraryEdit::RemoveFromPlaylist{playlistId, songId}));
        co_await std::move(pending14);
    }
    if (self) {
        auto pending15 = mLibrary.reload();
        co_await std::move(pending15);
    }
}

QCoro::Task<> LibraryEditChain::deletePlaylist(std::string playlistId) {
    QPointer<LibraryEditChain> self(this);
    if (isAutoPlaylist(playlistId)) {
        auto pending16 = runWithWriter(
            [playlistId](PlaylistStore& playlists) { playlists.deletePlaylist(playlistId); },
            "deleting playlist failed");
        co_await std::move(pending16);
    } else {
        // A user's playlist is archived, so the archived-playlists screen can bring it back.
        auto pending17 = applyEdits(oneChange(LibraryEdit::ArchivePlaylist{playlistId}));
        co_await std::move(pending17);
    }
    if (self) {
        auto pending18 = mLibrary.reload();
        co_await std::move(pending18);
    }
}

QCoro::Task<std::optional<std::string>> LibraryEditChain::createPlaylist(std::string name) {
    // The id is made here and not by the database, so the new playlist can be looked for after the
    // reload.
    const std::string id = randomUuid(UuidCase::Lower);
    QPointer<LibraryEditChain> self(this);
    auto pending19 = applyEdits(oneChange(LibraryEdit::CreatePlaylist{id, std::move(name)}));
    co_await std::move(pending19);
    // Without the object there is no library to look in, so the caller gets nullopt although the
    // edit was handed to save.
    if (!self) {
        co_return std::nullopt;
    }
    auto pending20 = mLibrary.reload();
    co_await std::move(pending20);
    if (!self) {
        co_return std::nullopt;
    }
    const auto& lists = mLibrary.playlists();
    // The reloaded list decides the answer: the id is returned only if the model now shows the
    // playlist.
    if (std::any_of(lists.begin(), lists.end(), [&](const Playlist& p) { return p.id == id; })) {
        co_return id;
    }
    co_return std::nullopt;
}

QCoro::Task<> LibraryEditChain::renamePlaylist(std::string playlistId, std::string name) {
    QPointer<LibraryEditChain> self(this);
    auto pending = applyEdits(
        oneChange(LibraryEdit::RenamePlaylist{std::move(playlistId), std::move(name)}));
    co_await std::move(pending);
    if (self) {
        auto reloaded = mLibrary.reload();
        co_await std::move(reloaded);
    }
}

// Unlike the other playlist edits, this one does not reload the model afterwards. songIds becomes
// the order carried by the edit.
QCoro::Task<> LibraryEditChain::reorderPlaylist(std::string playlistId,
                                            std::vector<std::string> songIds) {
    auto pending21 = applyEdits(
        oneChange(LibraryEdit::ReorderPlaylist{std::move(playlistId), std::move(songIds)}));
    co_await std::move(pending21);
}

// Saves in two steps: a changed name travels as an edit through the queue, the remaining details
// are written directly. The returned text is the failure of the second step only.
QCoro::Task<std::optional<std::string>>
LibraryEditChain::savePlaylistDetails(PlaylistDetails details) {
    QPointer<LibraryEditChain> self(this);
    // Copied into a string of its own because details is moved away further down. A name of
    // nothing but white space counts as no change and leaves the old name.
    const std::string name(trimWhiteSpace(details.name));
    if (!name.empty()) {
        const auto& lists = mLibrary.playlists();
        const auto known = std::find_if(lists.begin(), lists.end(),
                                        [&](const Playlist& p) { return p.id == details.id; });
        // An unchanged name makes no edit, while a playlist the model does not list is renamed
        // regardless. The iterator is used before the await, during which the list could change.
        if (known == lists.end() || known->name != name) {
            auto pending22 = applyEdits(oneChange(LibraryEdit::RenamePlaylist{details.id, name}));
            co_await std::move(pending22);
            if (!self) {
                co_return std::nullopt;
            }
        }
    }
    // An empty text is passed on as no description at all. It is copied out first, since details
    // moves into the job.
    std::optional<std::string> description;
    if (!details.description.empty()) {
        description = details.description;
    }
    auto pending23 = runWithWriter(
        [details = std::move(details), description](PlaylistStore& playlists) {
            // The setters run in this order, and the first one that throws skips those after it.
            const std::string& id = details.id;
            playlists.setPlaylistCoverBackground(id, details.coverBackground);
            playlists.setPlaylistCoverFont(id, details.coverFont);
            playlists.setPlaylistCoverFontColor(id, details.coverFontColor);
            playlists.setPlaylistCoverShadow(id, details.coverShadow);
            playlists.setPlaylistDescription(id, description);
            playlists.setPlaylistTags(id, details.tags);
            playlists.setPlaylistTitleStyle(id, details.titleStyle);
        },
        "saving playlist details failed");
    std::optional<std::string> failure = co_await std::move(pending23);
    if (self) {
        auto pending24 = mLibrary.reload();
        co_await std::move(pending24);
    }
    co_return failure;
}

// The start functions are for callers that cannot await. A QCoro task begins at once and runs on
// when its Task object is dropped, so ignoring the result is enough.
void LibraryEditChain::startSetFavorite(const QString& songId) {
    setFavorite(songId.toStdString());
}

void LibraryEditChain::startRemoveFromPlaylist(const QString& songId, const QString& playlistId) {
    removeFromPlaylist(songId.toStdString(), playlistId.toStdString());
}

void LibraryEditChain::startDeletePlaylist(const QString& playlistId) {
    deletePlaylist(playlistId.toStdString());
}

void LibraryEditChain::startAddAlbumToPlaylist(const QString& albumId, const QString& playlistId) {
    addAlbumToPlaylist(albumId.toStdString(), playlistId.toStdString());
}

void LibraryEditChain::startAddToPlaylist(const QString& songId, const QString& playlistId) {
    addToPlaylist(songId.toStdString(), playlistId.toStdString());
}

void LibraryEditChain::startRenamePlaylist(std::string playlistId, std::string name) {
    renamePlaylist(std::move(playlistId), std::move(name));
}

void LibraryEditChain::startCreatePlaylist(std::string name,
                                           std::function<void(std::optional<std::string>)> answer) {
    // The lambda captures nothing and takes the task and the callback as parameters, which live in
    // the coroutine's frame. Captures would die with the temporary lambda at the end of this
    // statement, before the await resumes.
    [](QCoro::Task<std::optional<std::string>> creating,
       std::function<void(std::optional<std::string>)> answer) -> QCoro::Task<> {
        const std::optional<std::string> id = co_await std::move(creating);
        // Called for nullopt too, so the caller also hears when no playlist appeared.
        answer(id);
    }(createPlaylist(std::move(name)), std::move(answer));
}

} // namespace vorrata
