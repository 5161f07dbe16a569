/*
 * Takes each play through three steps: a stamp written on a worker thread, then the hand-over to
 * the sync session, then a reload of the recents. record() starts this and returns without
 * waiting; finishPlay carries on when the stamp has succeeded or failed. Its arguments are copies
 * and QPointers, because the caller's track, the session or the model may be gone by then.
 */
#include "app/PlayRecorder.h"

#include "base/Detached.h"
#include "base/Log.h"
#include "database/DatabaseOwner.h"
#include "database/SyncStore.h"
#include "sync/PlaybackSyncCoordinator.h"
#include "ui/kit/Background.h"
#include "ui/library/LibraryModel.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace vorrata {

namespace {

// Stamps, queues and shows one play; nobody waits for it.
QCoro::Task<> finishPlay(QCoro::Task<> recorded, QPointer<LibraryModel> library,
                         QPointer<PlaybackSyncCoordinator> sync, Track track,
                         PlaybackContext context) {
    // A stamp the library refused must not cost the other devices the play, nor the recents
    // their reload.
    try {
        co_await std::move(recorded);
    } catch (...) {
        logCaught("PlayRecorder", "stamping the play of " + track.id + " failed");
    }
    if (sync) {
        sync->recordPlay(track, context);
    }
    if (library) {
        auto reloading = library->reloadRecents();
        co_await std::move(reloading);
    }
}

} // namespace

PlayRecorder::PlayRecorder(std::shared_ptr<DatabaseOwner> owner, LibraryModel& library,
                           Clock clock)
    : mOwner(std::move(owner)), mLibrary(library), mClock(std::move(clock)) {
    mThread.setMaxThreadCount(1);
    mThread.setObjectName(QStringLiteral("play-recorder"));
}

PlayRecorder::~PlayRecorder() {
    // Waits without a limit, even after a stop() that timed out, and also for work that others
    // queued through thread().
    mThread.waitForDone();
}

void PlayRecorder::setSync(PlaybackSyncCoordinator* sync) {
    mSync = sync;
}

void PlayRecorder::record(const Track& track, const PlaybackContext& context) {
    if (mStopped) {
        return;
    }
    // The clock is read now, not when the worker gets to the job: a play begun at 1000 behind a
    // write that ends at 5000 is still stamped 1000. The copied owner keeps the database owner
    // alive until the job has run.
    auto pending = Background::run(&mThread, [owner = mOwner, songId = track.id, context,
                                              albumId = track.albumId, artistId = track.artistId,
                                              at = mClock()] {
        const auto known = [](const std::string& id) {
            // An empty id means the track has none, so the store is given no value instead of an
            // empty string.
            return id.empty() ? std::nullopt : std::optional<std::string>(id);
        };
        owner->store<SyncStore>().recordPlay(songId, context, known(albumId), known(artistId), at);
    });
    // mSync is copied here, so a later setSync() affects only later plays.
    runDetached(
        finishPlay(std::move(pending), QPointer<LibraryModel>(&mLibrary), mSync, track, context),
        "PlayRecorder", "background task failed");
}

bool PlayRecorder::stop(int waitMs) {
    mStopped = true;
    return mThread.waitForDone(waitMs);
}

} // namespace vorrata
