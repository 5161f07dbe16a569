/*
 * Offers playback received from another device for pickup here, and sends this computer's own
 * session out. refreshOffer works the pending offer out anew from the received session, the last
 * handled id, the away deadline and the known device names; accepting, declining and a remote
 * pause change that state. One loop repeats refreshOffer because the answer also depends on the
 * time, and another pushes sessions while one connection lasts.
 */
#include "sync/LoopSleep.h"
#include "sync/PlaybackSyncCoordinator.h"
#include "sync/SyncSocket.h"

namespace vorrata {

void PlaybackSyncCoordinator::setPendingOffer(std::optional<PickupOffer> offer) {
    // pendingOfferChanged goes out only on a real change, so the refresh loop can come here at
    // each tick without waking listeners.
    if (mPendingOffer != offer) {
        mPendingOffer = std::move(offer);
        Q_EMIT pendingOfferChanged();
    }
}

void PlaybackSyncCoordinator::refreshOffer() {
    if (!mReceivedSession) {
        setPendingOffer(std::nullopt);
        return;
    }
    const PlaybackSessionDto& session = *mReceivedSession;
    if (!HandoffPolicy::shouldOffer(session, mNow(), mHandledSessionId, mHandoffAwayUntilMs)) {
        setPendingOffer(std::nullopt);
        return;
    }
    const SongsById songs = songsById ? songsById(*session.queue) : SongsById();
    std::optional<std::string> name;
    if (mReceivedSourceDeviceId) {
        if (const auto found = mDeviceNames.find(*mReceivedSourceDeviceId);
            found != mDeviceNames.end()) {
            name = found->second;
        }
    }
    setPendingOffer(
        HandoffPolicy::makeOffer(session, songs, mReceivedSourceDeviceId, std::move(name)));
}

void PlaybackSyncCoordinator::applyDeviceList(const std::vector<DeviceInfo>& devices) {
    std::map<std::string, std::string> listed;
    for (const auto& device : devices) {
        // emplace keeps the first name when an id is listed twice.
        listed.emplace(device.deviceId, device.deviceName);
    }
    for (auto& [id, name] : listed) {
        // Names are merged, not replaced: a device missing from a later list keeps its last known
        // name for offers.
        mDeviceNames[id] = std::move(name);
    }
    refreshOffer();
}

void PlaybackSyncCoordinator::handleRemotePause() {
    mHandoffAwayUntilMs = HandoffPolicy::awayUntil(mNow());
    if (mPendingOffer) {
        mHandledSessionId = mPendingOffer->session.sessionId;
    }
    // Runs second, so the received session's id wins over the offer's, and a session that was not
    // on offer counts as handled too.
    if (mReceivedSession) {
        mHandledSessionId = mReceivedSession->sessionId;
    }
    setPendingOffer(std::nullopt);
    if (onRemotePause) {
        onRemotePause();
    }
}

void PlaybackSyncCoordinator::declineOffer() {
    if (mPendingOffer) {
        mHandledSessionId = mPendingOffer->session.sessionId;
    }
    setPendingOffer(std::nullopt);
}

QCoro::Task<void> PlaybackSyncCoordinator::acceptOffer() {
    if (!mPendingOffer) {
        co_return;
    }
    // Taken before any wait, so a second accept meanwhile finds nothing to take.
    const PickupOffer offer = *mPendingOffer;
    // Marked before the offer is cleared, so a refresh set off by pendingOfferChanged already sees
    // the session as handled.
    mHandledSessionId = offer.session.sessionId;
    setPendingOffer(std::nullopt);
    // Asked again: songs added or removed since the offer was made count.
    const SongsById songs =
        songsById ? songsById(offer.session.queue.value_or(std::vector<std::string>{}))
                  : SongsById();
    const auto plan = HandoffPolicy::resumePlan(offer.session, songs);
    // With no plan the offer is spent all the same, and the other device is not paused.
    if (!plan) {
        co_return;
    }
    if (onResumeSession) {
        onResumeSession(*plan, offer.session);
    }
    // The pause follows the local resume and needs a known device id.
    if (offer.sourceDeviceId) {
        auto pausing = sendQuietly(
            {SyncMessage::RemoteCommand{*offer.sourceDeviceId, PlayerCommandDto::pause()}});
        co_await std::move(pausing);
    }
}

QCoro::Task<void> PlaybackSyncCoordinator::pushSessionIfNeeded() {
    if (!mIsConnected) {
        co_return;
    }
    const auto snapshot =
        snapshotProvider ? snapshotProvider() : std::optional<PlaybackSessionSnapshot>();
    auto session = mBroadcaster.decide(snapshot, mNow());
    if (session) {
        auto sending = sendQuietly({SyncMessage::SessionUpdate{std::move(*session)}});
        co_await std::move(sending);
    }
}

QCoro::Task<void> PlaybackSyncCoordinator::runSessionPushLoop(uint64_t connection) {
    const auto self = mLife.token();
    for (;;) {
        auto waiting = sleepFor(mClock, mSettings.sessionPushInterval, this,
                                mLoopStop ? mLoopStop->get_token() : std::stop_token());
        co_await std::move(waiting);
        // self comes first: mConnection may be read only while the coordinator lives. A changed
        // number means this loop belongs to an earlier connection.
        if (!self || mConnection != connection || !mIsConnected) {
            co_return;
        }
        auto pushing = pushSessionIfNeeded();
        co_await std::move(pushing);
        // A stop during the send ends the loop here: its next sleep would have no stop to end
        // it and outlive the coordinator.
        if (!self || mConnection != connection) {
            co_return;
        }
    }
}

QCoro::Task<void> PlaybackSyncCoordinator::runOfferRefreshLoop(std::stop_token stop) {
    const auto self = mLife.token();
    // Paired with loopEnded below; an exit after the coordinator is gone skips that call, since it
    // would touch a dead object.
    ++mLoopsRunning;
    const auto interval = mSettings.offerRefreshInterval;
    while (!stop.stop_requested()) {
        auto waiting = sleepFor(mClock, interval, this, stop);
        co_await std::move(waiting);
        if (!self) {
            co_return;
        }
        if (stop.stop_requested()) {
            break;
        }
        refreshOffer();
    }
    loopEnded();
}

} // namespace vorrata
