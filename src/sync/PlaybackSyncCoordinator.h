#pragma once

#include "base/Liveness.h"
#include "sync/DeviceIdentity.h"
#include "sync/HandoffPolicy.h"
#include "sync/SessionBroadcaster.h"
#include "sync/SyncDb.h"
#include "sync/SyncMessage.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vorrata {

class HttpTransport;
class LoopClock;
class PlaybackContext;
class PlaySyncStore;
class RelayEditStore;
class SyncSocket;
struct Track;

/**
 * This computer's one sync session with the account relay: while a token is given it keeps one
 * socket open, announces the device, sends plays from the outbox, pulls history, recency and
 * the wishlist, and relays library edits both ways. State lives on the main thread; every
 * database call runs in call order on the "sync-db" worker and is awaited. Failures are dropped
 * without a log line: what matters stays in the database and the next trigger repeats the work.
 * Main thread only.
 */
class PlaybackSyncCoordinator final : public QObject {
    Q_OBJECT

public:
    using TokenProvider = std::function<QCoro::Task<std::optional<std::string>>()>;

    struct Settings {
        /** The relay base: scheme and host, no path. */
        QString baseUrl;
        /** Plain ws to loopback addresses; tests and tools only. */
        bool allowLoopbackWs = false;
        std::chrono::milliseconds reconnectDelay{3000};
        std::chrono::milliseconds heartbeatInterval{10000};
        std::chrono::milliseconds sessionPushInterval{1000};
        std::chrono::milliseconds wishlistPollInterval{60000};
        std::chrono::milliseconds offerRefreshInterval{60000};
        std::chrono::milliseconds editsBackstopInterval{60000};
        /** The wishlist pull's transport; none pulls nothing. */
        HttpTransport* http = nullptr;
        /** The pull's timeout. */
        std::chrono::milliseconds wishlistPullTimeout{10000};
    };

    PlaybackSyncCoordinator(PlaySyncStore& store, DeviceIdentity identity, SyncSocket& socket,
                            TokenProvider tokenProvider, Settings settings, LoopClock& clock,
                            std::function<int64_t()> now, std::function<std::string()> makeEventId,
                            std::function<std::string()> makeSessionId = {},
                            QObject* parent = nullptr);
    ~PlaybackSyncCoordinator() override;

    /** Starts the connection loop once; again after stop(). */
    void start();
    /**
     * Ends the loop, marks the coordinator disconnected and closes the socket; returns once the
     * loop has ended (its database call in flight finishes first).
     */
    QCoro::Task<void> stop();
    /**
     * Drops the connection, rewinds everything that belongs to the signed-in account and
     * removes its wishlist rows (telling `onWishlistChanged`); a wishlist pull still on its
     * way is dropped. Main thread.
     */
    QCoro::Task<void> disconnectAndReset();

    [[nodiscard]] bool isConnected() const noexcept { return mIsConnected; }
    [[nodiscard]] const DeviceIdentity& identity() const noexcept { return mIdentity; }

    // Closures and the edit store the application sets; each may stay empty.
    std::function<void()> onRecencyChanged;
    std::function<void()> onWishlistChanged;
    std::function<void()> onLibraryEdited;
    std::function<void()> onRemotePause;
    RelayEditStore* editStore = nullptr;
    /** The library's songs for the given ids; ids it does not hold are left out. */
    std::function<SongsById(const std::vector<std::string>&)> songsById;
    /** Starts local playback of a taken offer. */
    std::function<void(const ResumePlan&, const PlaybackSessionDto&)> onResumeSession;
    /** The local player's session, or none when nothing is queued. */
    std::function<std::optional<PlaybackSessionSnapshot>()> snapshotProvider;

    /** The offer to continue another device's session here; observed through its signal. */
    [[nodiscard]] const std::optional<PickupOffer>& pendingOffer() const noexcept {
        return mPendingOffer;
    }
    /** Plays the offer here, then asks its source device to pause. */
    QCoro::Task<void> acceptOffer();
    /** Hides the offered session for good; tells nobody. */
    void declineOffer();
    /** Rebuilds the offer from the last received session. */
    void refreshOffer();
    /** Learns device names (the first entry per id wins; known names stay) and refreshes. */
    void applyDeviceList(const std::vector<DeviceInfo>& devices);
    /** Another device took this session over: pause here and hold offers back a while. */
    void handleRemotePause();
    /** One push step: publishes the local session when the broadcaster says so. */
    QCoro::Task<void> pushSessionIfNeeded();
    [[nodiscard]] const SessionBroadcaster& broadcaster() const noexcept { return mBroadcaster; }
    [[nodiscard]] const std::map<std::string, std::string>& deviceNames() const noexcept {
        return mDeviceNames;
    }

    /** Pushes pending local edits, one page per flush; a flush asked for meanwhile runs once. */
    QCoro::Task<void> flushEdits();
    /** Asks the relay for edits after the local relay cursor. */
    QCoro::Task<void> requestEditsSince();
    /** Stores a play in the outbox (on the worker, in call order) and sends the outbox. */
    void recordPlay(const Track& track, const PlaybackContext& context);
    /** Sends every outbox row, 50 at a time, oldest first. */
    QCoro::Task<void> sendPlayOutbox();
    /** Acts on one received message; never throws. */
    QCoro::Task<void> handle(SyncMessage message);
    /**
     * The account's wishlist rows after `since`, over https (plain http only to a loopback
     * address when allowed); none when signed out, refused, failed or undecodable.
     */
    QCoro::Task<std::optional<std::vector<WishlistEntry>>> pullWishlist(int64_t since);
    /** The stored cursor for a sync-state key; 0 when missing, unreadable or malformed. */
    QCoro::Task<int64_t> cursorValue(std::string key);

Q_SIGNALS:
    void isConnectedChanged();
    void pendingOfferChanged();

private:
    QCoro::Task<void> runConnectionLoop(std::stop_token stop);
    QCoro::Task<void> runConnectionSteps(std::stop_token stop);
    QCoro::Task<void> handshake();
    QCoro::Task<void> runHeartbeat(uint64_t connection);
    QCoro::Task<void> runEditsBackstop(uint64_t connection);
    QCoro::Task<void> runSessionPushLoop(uint64_t connection);
    QCoro::Task<void> runOfferRefreshLoop(std::stop_token stop);
    QCoro::Task<void> runWishlistPoll(std::stop_token stop);
    void loopEnded();
    void setPendingOffer(std::optional<PickupOffer> offer);
    QCoro::Task<void> applyHistory(std::vector<PlayEventRecord> events);
    QCoro::Task<void> applyRecency(std::vector<RecencyEntry> items);
    QCoro::Task<void> applyWishlist(std::vector<WishlistEntry> items);
    QCoro::Task<void> removeWishlistItem(std::string id, int64_t serverSeq);
    QCoro::Task<void> applyRelayEdits(std::vector<RelayEdit> edits);
    QCoro::Task<void> sendQuietly(SyncMessage message);
    QCoro::Task<void> writeCursorIfGreater(std::string key, int64_t value);
    void setConnected(bool connected);
    /**
     * For a catch block around a relay operation: logs the failure when it is the first since
     * the relay last answered, so an unreachable relay leaves one line, not one per attempt.
     */
    void relayFailed(std::string_view what) noexcept;
    /** A relay operation went through: logs the relay's return after a logged failure. */
    void relayAnswered();

    PlaySyncStore& mStore;
    DeviceIdentity mIdentity;
    SyncSocket& mSocket;
    TokenProvider mTokenProvider;
    Settings mSettings;
    LoopClock& mClock;
    std::function<int64_t()> mNow;
    std::function<std::string()> mMakeEventId;
    SyncDb mDb;
    Liveness mLife;
    SessionBroadcaster mBroadcaster;

    bool mIsConnected = false;
    std::optional<PickupOffer> mPendingOffer;
    std::optional<PlaybackSessionDto> mReceivedSession;
    std::optional<std::string> mReceivedSourceDeviceId;
    std::map<std::string, std::string> mDeviceNames;
    std::optional<std::string> mHandledSessionId;
    int64_t mHandoffAwayUntilMs = 0;
    bool mFlushingEdits = false;
    bool mFlushEditsAgain = false;
    // The started loop's stop source; absent when not started.
    std::optional<std::stop_source> mLoopStop;
    // Loops not yet ended (a stopped one finishes its current step), and stop()s awaiting that.
    int mLoopsRunning = 0;
    std::vector<std::coroutine_handle<>> mLoopEndWaiters;
    // Tells the per-connection tasks which connection they belong to.
    uint64_t mConnection = 0;
    // Moves on at each sign-out, so what was asked for the account before is dropped.
    uint64_t mAccount = 0;
    // A relay failure was logged and the relay has not answered since.
    bool mRelayLost = false;
};

} // namespace vorrata
