#include "sync/PlaybackSyncCoordinator.h"

#include "base/Log.h"
#include "database/PlaySyncStore.h"
#include "sync/LoopSleep.h"
#include "sync/SyncConfig.h"
#include "sync/SyncSocket.h"

#include <utility>

namespace vorrata {

namespace {

const std::string kHistoryCursor = "history_cursor";
const std::string kRecencyCursor = "recency_cursor";
const std::string kWishlistCursor = "wishlist_cursor";
const std::string kRelayEditCursor = "relay_edit_cursor";
constexpr std::string_view kComponent = "PlaybackSyncCoordinator";
// A playing session repeats itself this often.
constexpr int64_t kSessionHeartbeatMs = 5000;

} // namespace

PlaybackSyncCoordinator::PlaybackSyncCoordinator(PlaySyncStore& store, DeviceIdentity identity,
                                                 SyncSocket& socket, TokenProvider tokenProvider,
                                                 Settings settings, LoopClock& clock,
                                                 std::function<int64_t()> now,
                                                 std::function<std::string()> makeEventId,
                                                 std::function<std::string()> makeSessionId,
                                                 QObject* parent)
    : QObject(parent), mStore(store), mIdentity(std::move(identity)), mSocket(socket),
      mTokenProvider(std::move(tokenProvider)), mSettings(std::move(settings)), mClock(clock),
      mNow(std::move(now)), mMakeEventId(std::move(makeEventId)),
      mBroadcaster(makeSessionId ? std::move(makeSessionId) : mMakeEventId, kSessionHeartbeatMs) {}

PlaybackSyncCoordinator::~PlaybackSyncCoordinator() {
    mLife.end();
    if (mLoopStop) {
        mLoopStop->request_stop();
    }
    // Runs the calls still queued and resumes their waiters while every member is whole.
    mDb.close();
}

void PlaybackSyncCoordinator::setConnected(bool connected) {
    if (mIsConnected != connected) {
        mIsConnected = connected;
        Q_EMIT isConnectedChanged();
    }
}

void PlaybackSyncCoordinator::start() {
    if (mLoopStop) {
        return;
    }
    mLoopStop.emplace();
    auto loop = runConnectionLoop(mLoopStop->get_token());
    Q_UNUSED(loop);
    auto poll = runWishlistPoll(mLoopStop->get_token());
    Q_UNUSED(poll);
    auto refresh = runOfferRefreshLoop(mLoopStop->get_token());
    Q_UNUSED(refresh);
}

void PlaybackSyncCoordinator::loopEnded() {
    if (--mLoopsRunning == 0) {
        for (auto waiter : std::exchange(mLoopEndWaiters, {})) {
            waiter.resume();
        }
    }
}

QCoro::Task<void> PlaybackSyncCoordinator::stop() {
    if (mLoopStop) {
        mLoopStop->request_stop();
        mLoopStop.reset();
    }
    setConnected(false);
    ++mConnection;
    auto closing = mSocket.close();
    // The loop notices the stop at its next check: its sleep ends at once, its receive fails.
    co_await std::move(closing);
    struct LoopEnd {
        PlaybackSyncCoordinator& coordinator;
        [[nodiscard]] bool await_ready() const noexcept { return coordinator.mLoopsRunning == 0; }
        void await_suspend(std::coroutine_handle<> waiter) {
            coordinator.mLoopEndWaiters.push_back(waiter);
        }
        void await_resume() const noexcept {}
    };
    LoopEnd loopEnd{*this};
    co_await loopEnd;
}

QCoro::Task<void> PlaybackSyncCoordinator::disconnectAndReset() {
    const auto self = mLife.token();
    // A wishlist pull already on its way belongs to the account that is going.
    ++mAccount;
    setConnected(false);
    ++mConnection;
    auto closing = mSocket.close();
    co_await std::move(closing);
    if (!self) {
        co_return;
    }
    mReceivedSession.reset();
    mReceivedSourceDeviceId.reset();
    mHandledSessionId.reset();
    mHandoffAwayUntilMs = 0;
    setPendingOffer(std::nullopt);
    for (const auto* key :
         {&kHistoryCursor, &kRecencyCursor, &kWishlistCursor, &kRelayEditCursor}) {
        auto write = mDb.call([store = &mStore, key = *key] { store->setSyncState(key, "0"); });
        try {
            co_await std::move(write);
        } catch (...) {
            // A cursor left standing only makes the next connection ask for less than it could.
            logCaught(kComponent, "rewinding " + *key + " failed");
        }
        if (!self) {
            co_return;
        }
    }
    // The wishlist is a mirror of the account's: its rows go with it, and the next account's
    // first pull (from cursor 0) brings that account's rows.
    auto clearing = mDb.call([store = &mStore] { store->clearWishlist(); });
    try {
        co_await std::move(clearing);
    } catch (...) {
        logCaught(kComponent, "removing the signed-out account's wishlist failed");
    }
    if (self && onWishlistChanged) {
        onWishlistChanged();
    }
}

QCoro::Task<int64_t> PlaybackSyncCoordinator::cursorValue(std::string key) {
    auto read = mDb.call([store = &mStore, key] { return store->syncStateValue(key); });
    try {
        const auto value = co_await std::move(read);
        co_return value ? parseCursor(*value) : 0;
    } catch (...) {
        // Cursor 0 asks for everything again, which stamps nothing twice.
        logCaught(kComponent, "reading " + key + " failed; taking 0");
        co_return 0;
    }
}

void PlaybackSyncCoordinator::relayFailed(std::string_view what) noexcept {
    // An offline computer retries every few seconds; the log says so once, not each time.
    if (!std::exchange(mRelayLost, true)) {
        logCaught(kComponent, what);
    }
}

void PlaybackSyncCoordinator::relayAnswered() {
    if (std::exchange(mRelayLost, false)) {
        log(kComponent, "the relay answers again");
    }
}

QCoro::Task<void> PlaybackSyncCoordinator::sendQuietly(SyncMessage message) {
    const auto self = mLife.token();
    auto sending = mSocket.send(std::move(message));
    bool sent = true;
    try {
        co_await std::move(sending);
    } catch (...) {
        // A socket that cannot send also fails its receive, which rebuilds the connection.
        sent = false;
        // Sends after a stop or a sign-out tore the connection down are no relay failure.
        if (self && mIsConnected) {
            relayFailed("sending to the relay failed");
        }
    }
    if (self && sent) {
        relayAnswered();
    }
}

QCoro::Task<void> PlaybackSyncCoordinator::runConnectionLoop(std::stop_token stop) {
    const auto self = mLife.token();
    ++mLoopsRunning;
    auto loop = runConnectionSteps(std::move(stop));
    co_await std::move(loop);
    if (self) {
        loopEnded();
    }
}

QCoro::Task<void> PlaybackSyncCoordinator::runConnectionSteps(std::stop_token stop) {
    const auto self = mLife.token();
    while (self && !stop.stop_requested()) {
        auto asking = mTokenProvider();
        std::optional<std::string> token;
        try {
            token = co_await std::move(asking);
        } catch (...) {
            // No token is waited out like a signed-out account: the next pass asks again.
            logCaught(kComponent, "asking for an access token failed");
        }
        if (!self || stop.stop_requested()) {
            break;
        }
        // A token that cannot travel safely counts as none.
        const auto url =
            token ? SyncConfig::socketUrl(mSettings.baseUrl, *token, mSettings.allowLoopbackWs)
                  : std::nullopt;
        if (!url) {
            auto waiting = sleepFor(mClock, mSettings.reconnectDelay, this, stop);
            co_await std::move(waiting);
            continue;
        }
        auto connecting = mSocket.connect(*url);
        co_await std::move(connecting);
        if (!self || stop.stop_requested()) {
            break;
        }
        setConnected(true);
        // Every connection's first session update carries the whole queue.
        mBroadcaster.requestQueueResend();
        const uint64_t connection = ++mConnection;
        auto heartbeat = runHeartbeat(connection);
        auto push = runSessionPushLoop(connection);
        auto backstop = runEditsBackstop(connection);
        auto greeting = handshake();
        co_await std::move(greeting);
        while (self && !stop.stop_requested()) {
            auto receiving = mSocket.receive();
            std::optional<SyncMessage> message;
            try {
                message = co_await std::move(receiving);
            } catch (...) {
                // The connection is rebuilt after the reconnect delay. A stop or a sign-out
                // that closed it on purpose is no failure.
                if (self && !stop.stop_requested() && mConnection == connection) {
                    relayFailed("the relay connection ended");
                }
            }
            if (!self || !message) {
                break;
            }
            relayAnswered();
            auto handling = handle(std::move(*message));
            co_await std::move(handling);
        }
        if (!self) {
            co_return;
        }
        // Per-connection tasks end at their next pass once the connection number moved on.
        if (mConnection == connection) {
            ++mConnection;
            setConnected(false);
        }
        if (stop.stop_requested()) {
            break;
        }
        auto waiting = sleepFor(mClock, mSettings.reconnectDelay, this, stop);
        co_await std::move(waiting);
    }
}

QCoro::Task<void> PlaybackSyncCoordinator::handshake() {
    const auto self = mLife.token();
    auto hello =
        sendQuietly({SyncMessage::DeviceConnect{mIdentity.id, mIdentity.name, mIdentity.platform}});
    co_await std::move(hello);
    if (!self) {
        co_return;
    }
    auto outbox = sendPlayOutbox();
    co_await std::move(outbox);
    if (!self) {
        co_return;
    }
    auto history = cursorValue(kHistoryCursor);
    const int64_t historyCursor = co_await std::move(history);
    if (!self) {
        co_return;
    }
    auto fetchHistory = sendQuietly({SyncMessage::FetchHistory{historyCursor}});
    co_await std::move(fetchHistory);
    if (!self) {
        co_return;
    }
    auto recency = cursorValue(kRecencyCursor);
    const int64_t recencyCursor = co_await std::move(recency);
    if (!self) {
        co_return;
    }
    auto fetchRecency = sendQuietly({SyncMessage::FetchRecency{recencyCursor}});
    co_await std::move(fetchRecency);
    if (!self) {
        co_return;
    }
    // The handshake always asks for the whole wishlist.
    auto fetchWishlist = sendQuietly({SyncMessage::FetchWishlist{0}});
    co_await std::move(fetchWishlist);
    if (!self) {
        co_return;
    }
    auto since = requestEditsSince();
    co_await std::move(since);
    if (!self) {
        co_return;
    }
    auto flush = flushEdits();
    co_await std::move(flush);
}

QCoro::Task<void> PlaybackSyncCoordinator::runHeartbeat(uint64_t connection) {
    const auto self = mLife.token();
    for (;;) {
        auto waiting = sleepFor(mClock, mSettings.heartbeatInterval, this,
                                mLoopStop ? mLoopStop->get_token() : std::stop_token());
        co_await std::move(waiting);
        if (!self || mConnection != connection || !mIsConnected) {
            co_return;
        }
        bool alive = true;
        auto beat = mSocket.send({SyncMessage::Heartbeat{mIdentity.id}});
        try {
            co_await std::move(beat);
        } catch (...) {
            if (self) {
                relayFailed("the heartbeat could not be sent; reconnecting");
            }
            alive = false;
        }
        if (!self || mConnection != connection) {
            co_return;
        }
        if (alive) {
            auto ping = mSocket.ping();
            try {
                co_await std::move(ping);
            } catch (...) {
                if (self) {
                    relayFailed("the relay did not answer a ping; reconnecting");
                }
                alive = false;
            }
            if (!self || mConnection != connection) {
                co_return;
            }
        }
        if (!alive) {
            // The pending receive fails, which tears the connection down and reconnects.
            auto closing = mSocket.close();
            co_await std::move(closing);
            co_return;
        }
    }
}

QCoro::Task<void> PlaybackSyncCoordinator::runEditsBackstop(uint64_t connection) {
    const auto self = mLife.token();
    for (;;) {
        auto waiting = sleepFor(mClock, mSettings.editsBackstopInterval, this,
                                mLoopStop ? mLoopStop->get_token() : std::stop_token());
        co_await std::move(waiting);
        if (!self || mConnection != connection || !mIsConnected) {
            co_return;
        }
        auto since = requestEditsSince();
        co_await std::move(since);
        if (!self || mConnection != connection) {
            co_return;
        }
        auto flush = flushEdits();
        co_await std::move(flush);
        // As in the push loop: a stop meanwhile must not leave a sleep behind.
        if (!self || mConnection != connection) {
            co_return;
        }
    }
}

} // namespace vorrata
