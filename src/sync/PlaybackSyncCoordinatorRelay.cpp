/*
 * Carries library edits and plays between the local stores and the relay. Edits go out in pages
 * through flushEdits, and a page that arrives is merged by applyRelayEdits, which then queues
 * another flush and, after a gap, a request for what was missed. recordPlay writes a play to the
 * outbox and queues sendPlayOutbox. Store work runs through mDb, and the life token is tested
 * after a wait before members are used again.
 */
#include "base/Log.h"
#include "database/PlaySyncStore.h"
#include "database/RelayEditStore.h"
#include "library/PlaybackContext.h"
#include "library/Track.h"
#include "sync/PlaybackSyncCoordinator.h"

namespace vorrata {

namespace {

constexpr std::string_view kComponent = "PlaybackSyncCoordinator";
constexpr int64_t kEditPageLimit = 200;
constexpr int64_t kOutboxPageLimit = 50;

} // namespace

QCoro::Task<void> PlaybackSyncCoordinator::flushEdits() {
    if (!mIsConnected || editStore == nullptr) {
        co_return;
    }
    // Only one flush runs at a time. Calls during it just set the flag, so three of them lead to
    // one more pass, not three.
    if (mFlushingEdits) {
        mFlushEditsAgain = true;
        co_return;
    }
    const auto self = mLife.token();
    mFlushingEdits = true;
    mFlushEditsAgain = false;
    // Copied so that the database call holds the store alone and not the coordinator, which may be
    // gone when it runs.
    RelayEditStore* store = editStore;
    for (;;) {
        auto reading = mDb.call([store] { return store->pendingRelayPage(kEditPageLimit); });
        std::vector<LibraryEdit> page;
        try {
            page = co_await std::move(reading);
        } catch (...) {
            // The edits stay pending; the backstop and the next connection push them again.
            logCaught(kComponent, "reading the edits to push failed");
        }
        if (!self) {
            co_return;
        }
        if (mIsConnected && !page.empty()) {
            auto sending = sendQuietly({SyncMessage::PushEdits{std::move(page)}});
            co_await std::move(sending);
            if (!self) {
                co_return;
            }
        }
        // After a lost connection the loop ends even with the flag set; the next flush clears it
        // at its start.
        if (!mFlushEditsAgain || !mIsConnected) {
            break;
        }
        mFlushEditsAgain = false;
    }
    mFlushingEdits = false;
}

QCoro::Task<void> PlaybackSyncCoordinator::requestEditsSince() {
    if (!mIsConnected || editStore == nullptr) {
        co_return;
    }
    const auto self = mLife.token();
    RelayEditStore* store = editStore;
    auto reading = mDb.call([store] { return store->relayCursor(); });
    int64_t cursor = 0;
    try {
        cursor = co_await std::move(reading);
    } catch (...) {
        // Asking from 0 brings edits already applied, which the merge skips.
        logCaught(kComponent, "reading the relay cursor failed; asking from 0");
    }
    if (!self) {
        co_return;
    }
    auto sending = sendQuietly({SyncMessage::EditsSince{cursor}});
    co_await std::move(sending);
}

QCoro::Task<void> PlaybackSyncCoordinator::applyRelayEdits(std::vector<RelayEdit> edits) {
    if (editStore == nullptr || edits.empty()) {
        co_return;
    }
    const auto self = mLife.token();
    RelayEditStore* store = editStore;
    // The sync id, not the writer's own "mac": the relay names senders by their sync ids.
    auto applying = mDb.call([store, edits = std::move(edits), own = mIdentity.id, at = mNow()] {
        return store->applyRelayPage(edits, own, at);
    });
    RelayApplyResult result;
    try {
        result = co_await std::move(applying);
    } catch (...) {
        logCaught(kComponent, "applying a page of relayed edits failed");
        // Keeps catchUp false below, so a store that fails to write does not lead to one request
        // after another.
        result.writeFailed = true;
    }
    if (!self) {
        co_return;
    }
    if (!result.appliedIds.empty() && onLibraryEdited) {
        onLibraryEdited();
    }
    // Both run after this message is handled, while the loop waits for the next one; the
    // catch-up request goes first.
    const bool catchUp = result.gap && !result.writeFailed;
    QMetaObject::invokeMethod(
        this,
        [this, catchUp] {
            if (catchUp) {
                // The task is not awaited: a QCoro task starts at once and runs on after its
                // handle is dropped.
                auto since = requestEditsSince();
                Q_UNUSED(since);
            }
            auto flush = flushEdits();
            Q_UNUSED(flush);
        },
        Qt::QueuedConnection);
}

void PlaybackSyncCoordinator::recordPlay(const Track& track, const PlaybackContext& context) {
    PlayOutboxRecord row;
    // The device id in front keeps the ids of different devices apart: device a1 and event 7 give
    // a1:7. applyHistory removes the outbox row by this id when the play comes back.
    row.eventId = mIdentity.id + ":" + mMakeEventId();
    row.songId = track.id;
    row.title = track.title;
    row.artist = track.artistName;
    row.album = track.albumName;
    row.playedAt = mNow();
    // applyHistory compares this id with its own, so a play coming back from the relay is not
    // stamped here again.
    row.sourceDeviceId = mIdentity.id;
    row.contextType = std::string(context.storedType());
    row.contextId = context.playlistId();
    row.albumId = track.albumId;
    row.artistId = track.artistId;
    // Queued now, so the outbox read of the send below, queued after it, sees the row.
    auto storing = mDb.call([store = &mStore, row = std::move(row)] {
        try {
            store->enqueuePlay(row);
        } catch (...) {
            // The play is already stamped here; only the other devices miss it.
            logCaught(kComponent, "queueing play " + row.eventId + " for the relay failed");
        }
    });
    // Nothing needs the result, as the lambda catches its own failure.
    Q_UNUSED(storing);
    QMetaObject::invokeMethod(
        this,
        [this] {
            auto sending = sendPlayOutbox();
            Q_UNUSED(sending);
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> PlaybackSyncCoordinator::sendPlayOutbox() {
    if (!mIsConnected) {
        co_return;
    }
    const auto self = mLife.token();
    int64_t offset = 0;
    for (;;) {
        auto reading = mDb.call(
            [store = &mStore, offset] { return store->playOutboxPage(kOutboxPageLimit, offset); });
        std::vector<PlayOutboxRecord> page;
        try {
            page = co_await std::move(reading);
        } catch (...) {
            // The plays stay queued; the next play or connection sends them.
            logCaught(kComponent, "reading the play outbox failed");
        }
        if (!self || page.empty()) {
            co_return;
        }
        const auto count = static_cast<int64_t>(page.size());
        for (auto& row : page) {
            auto sending = sendQuietly({SyncMessage::RecordPlay{std::move(row)}});
            co_await std::move(sending);
            if (!self) {
                co_return;
            }
        }
        if (count < kOutboxPageLimit) {
            co_return;
        }
        // Sent rows stay in the outbox until applyHistory sees them delivered, so the offset has
        // to move past them. With 120 rows in place the reads start at 0, 50 and 100, and the last
        // page of 20 ends the loop.
        offset += count;
    }
}

} // namespace vorrata
