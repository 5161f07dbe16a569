#pragma once

#include "sync/SyncSocket.h"

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QThread>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace vorrata {

class QtSyncSocketWorker;

/**
 * The sync socket over QWebSocket (protocol version 13, messages up to 16 MiB). The WebSocket
 * and all JSON coding of frames live on a thread "sync-socket"; messages reach the awaiting
 * receive in arrival order. Only "wss" (any letter case) is opened with TLS, verified against
 * the given configuration; plain "ws" only to a loopback address when allowed; any other address
 * opens nothing. Text and binary frames are decoded alike, empty ones skipped; pings are answered
 * with the same payload. The object and its operations belong to the main thread.
 */
class QtSyncSocket final : public QObject, public SyncSocket {
    Q_OBJECT

public:
    struct Options {
        /** Verification of the relay's certificate; the system's trust by default. */
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        /** Plain ws to 127.0.0.0/8 and ::1; for tests and tools. */
        bool allowLoopbackWs = false;
        /** A connect attempt not settled by then counts as failed. */
        std::chrono::milliseconds connectTimeout{15000};
        /** A ping whose pong has not come back by then fails. */
        std::chrono::milliseconds pingTimeout{10000};
    };

    explicit QtSyncSocket(Options options, QObject* parent = nullptr);
    ~QtSyncSocket() override;

    QCoro::Task<void> connect(QUrl url) override;
    QCoro::Task<void> send(SyncMessage message) override;
    QCoro::Task<SyncMessage> receive() override;
    /** Sends 8 random bytes and completes on the pong carrying them, or fails after pingTimeout. */
    QCoro::Task<void> ping() override;
    QCoro::Task<void> close() override;

    /** Whether `url` may be opened under `allowLoopbackWs`. Any thread. */
    [[nodiscard]] static bool isAllowedUrl(const QUrl& url, bool allowLoopbackWs);

private:
    // Suspends an operation until something it may look at changed.
    struct Wake {
        QtSyncSocket& socket;
        [[nodiscard]] bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { socket.mWaiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    friend class QtSyncSocketWorker;
    using Incoming = std::variant<SyncMessage, std::exception_ptr>;

    // Called on the main thread by the worker's queued reports.
    void settled(uint64_t generation);
    void ended(uint64_t generation);
    void arrived(uint64_t generation, Incoming incoming);
    void sent(uint64_t generation, uint64_t request, std::exception_ptr error);
    void ponged(uint64_t generation, const QByteArray& payload);

    void post(std::function<void(QtSyncSocketWorker&)> work);
    void notify();

    Options mOptions;
    QThread mThread;
    QtSyncSocketWorker* mWorker = nullptr;

    // The connection the operations use; 0 while none is stored.
    uint64_t mGeneration = 0;
    uint64_t mLastGeneration = 0;
    bool mSettled = false;
    bool mEnded = false;
    std::deque<Incoming> mIncoming;
    uint64_t mNextRequest = 0;
    std::map<uint64_t, std::exception_ptr> mSent;
    std::vector<QByteArray> mPongs;
    std::vector<std::coroutine_handle<>> mWaiters;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

} // namespace vorrata
