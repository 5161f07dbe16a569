/*
 * Runs a QWebSocket on its own thread and gives the main thread coroutines to connect, send,
 * receive, ping and close. Calls are posted to the worker as queued work; its reports come back
 * queued and fill the owner's queues and flags, and notify then resumes the waiting coroutines,
 * which check their own condition again. A generation number ties both sides to one connection: a
 * new connect or a close changes it, so late reports are ignored and operations of the earlier
 * connection end with NotConnected. Generation 0 stands for no connection.
 */
#include "sync/QtSyncSocket.h"

#include "base/SecureRandom.h"
#include "base/ThreadHandoff.h"
#include "sync/SyncDecodeError.h"

#include <QHostAddress>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <memory>

namespace vorrata {

namespace {

constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;

} // namespace

/**
 * Owns the QWebSocket on the socket thread; every report goes back to the owner on the main
 * thread, tagged with the generation of the connection it belongs to.
 */
class QtSyncSocketWorker final : public QObject {
public:
    QtSyncSocketWorker(QtSyncSocket* owner, QtSyncSocket::Options options)
        : mOwner(owner), mOptions(std::move(options)) {}

    void open(uint64_t generation, const QUrl& url) {
        drop();
        mGeneration = generation;
        mSettled = false;
        // Made here, not in the constructor, because the socket must live on the thread that runs
        // its events.
        auto* socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
        mSocket = socket;
        socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        if (url.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) == 0) {
            socket->setSslConfiguration(mOptions.ssl);
        }
        QObject::connect(socket, &QWebSocket::connected, this,
                         [this, generation] { settle(generation); });
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                         [this, generation] {
                             // settle passes on only the first of connected, error, disconnected
                             // and timeout; ended may be reported twice, which just sets the same
                             // flags again.
                             settle(generation);
                             report(generation,
                                    [generation](QtSyncSocket& owner) { owner.ended(generation); });
                         });
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, generation] {
            settle(generation);
            report(generation, [generation](QtSyncSocket& owner) { owner.ended(generation); });
        });
        QObject::connect(
            socket, &QWebSocket::textMessageReceived, this,
            [this, generation](const QString& text) { deliver(generation, text.toUtf8()); });
        QObject::connect(
            socket, &QWebSocket::binaryMessageReceived, this,
            [this, generation](const QByteArray& bytes) { deliver(generation, bytes); });
        QObject::connect(socket, &QWebSocket::pong, this,
                         [this, generation](quint64, const QByteArray& payload) {
                             report(generation, [generation, payload](QtSyncSocket& owner) {
                                 owner.ponged(generation, payload);
                             });
                         });
        // Qt would run a wait this long on a coarse timer, up to 5 % late.
        QTimer::singleShot(
            mOptions.connectTimeout, Qt::PreciseTimer, socket, [this, generation, socket] {
                // The socket is the timer's context, so a deleted socket takes its timer along.
                // Once the attempt has settled, the deadline means nothing.
                if (!mSettled && mGeneration == generation) {
                    socket->abort();
                    settle(generation);
                    report(generation,
                           [generation](QtSyncSocket& owner) { owner.ended(generation); });
                }
            });
        socket->open(url);
    }

    void send(uint64_t generation, uint64_t request, const SyncMessage& message) {
        std::exception_ptr error;
        // Encoding is inside the try as well, so its failure reaches the waiting sender like a
        // socket error.
        try {
            if (mSocket == nullptr || generation != mGeneration ||
                mSocket->state() != QAbstractSocket::ConnectedState) {
                throw SyncSocketError(SyncSocketError::Kind::NotConnected);
            }
            const auto text = QString::fromStdString(encodeSyncMessage(message));
            if (mSocket->sendTextMessage(text) <= 0) {
                throw SyncSocketError(SyncSocketError::Kind::NotConnected);
            }
            mSocket->flush();
        } catch (...) {
            error = std::current_exception();
        }
        // Sent on success too, with a null error: the sender waits for an answer under its request
        // number.
        report(generation, [generation, request, error](QtSyncSocket& owner) {
            owner.sent(generation, request, error);
        });
    }

    void ping(uint64_t generation, const QByteArray& payload) {
        if (mSocket != nullptr && generation == mGeneration) {
            mSocket->ping(payload);
        }
    }

    void drop() {
        if (mSocket != nullptr) {
            // Cut off first, or abort could report the end of a connection that is being dropped
            // on purpose.
            mSocket->disconnect(this);
            mSocket->abort();
            mSocket->deleteLater();
            mSocket = nullptr;
        }
        mGeneration = 0;
    }

private:
    void settle(uint64_t generation) {
        if (mSettled || generation != mGeneration) {
            return;
        }
        mSettled = true;
        report(generation, [generation](QtSyncSocket& owner) { owner.settled(generation); });
    }

    void deliver(uint64_t generation, const QByteArray& bytes) {
        if (bytes.isEmpty()) {
            return;
        }
        QtSyncSocket::Incoming incoming = std::exception_ptr();
        try {
            incoming = decodeSyncMessage(std::string_view(bytes.constData(), bytes.size()));
        } catch (...) {
            // The error takes the message's place in the queue, so receive throws it in order.
            incoming = std::current_exception();
        }
        // Moved, never copied: a page of thousands of records would be copied and freed again
        // on the GUI thread.
        report(generation,
               [generation, incoming = std::move(incoming)](QtSyncSocket& owner) mutable {
                   owner.arrived(generation, std::move(incoming));
               });
    }

    template <class Report> void report(uint64_t generation, Report report) {
        // The owner checks again, as the generation may change there while the report is queued.
        if (generation != mGeneration) {
            return;
        }
        // What the report carries (a decoded message) was made on this thread.
        QMetaObject::invokeMethod(
            mOwner,
            handedOver([owner = mOwner, report = std::move(report)]() mutable { report(*owner); }),
            Qt::QueuedConnection);
    }

    QtSyncSocket* mOwner;
    QtSyncSocket::Options mOptions;
    QPointer<QWebSocket> mSocket;
    // These two belong to the socket thread; the owner keeps its own copies, brought in line by
    // posted work and reports.
    uint64_t mGeneration = 0;
    bool mSettled = false;
};

QtSyncSocket::QtSyncSocket(Options options, QObject* parent)
    : QObject(parent), mOptions(std::move(options)) {
    mThread.setObjectName(QStringLiteral("sync-socket"));
    // Given the owner as a plain pointer, not as parent: Qt does not move an object with a parent
    // to another thread.
    mWorker = new QtSyncSocketWorker(this, mOptions);
    mWorker->moveToThread(&mThread);
    QObject::connect(&mThread, &QThread::finished, mWorker, &QObject::deleteLater);
    mThread.start();
}

QtSyncSocket::~QtSyncSocket() {
    // Awaiting operations end with NotConnected rather than staying suspended for good.
    *mAlive = false;
    notify();
    post([](QtSyncSocketWorker& worker) { worker.drop(); });
    mThread.quit();
    // Waits for the thread to end, so the worker cannot use mOwner after the owner is gone.
    mThread.wait();
}

// Queued calls to one object run in the order posted, so a drop is done before the open posted
// after it.
void QtSyncSocket::post(std::function<void(QtSyncSocketWorker&)> work) {
    QMetaObject::invokeMethod(
        mWorker, handedOver([worker = mWorker, work = std::move(work)] { work(*worker); }),
        Qt::QueuedConnection);
}

// wss needs only a valid address with a host; ws also needs the option and a loopback literal, so
// the name localhost is refused.
bool QtSyncSocket::isAllowedUrl(const QUrl& url, bool allowLoopbackWs) {
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("wss")) {
        return true;
    }
    if (scheme != QLatin1String("ws") || !allowLoopbackWs) {
        return false;
    }
    // Only an address literal counts: a name could resolve anywhere.
    QHostAddress address;
    return address.setAddress(url.host()) && address.isLoopback();
}

QCoro::Task<void> QtSyncSocket::connect(QUrl url) {
    // Ends the earlier connection before the new address is looked at: its waiting operations wake
    // at notify and find their generation gone.
    mGeneration = 0;
    mIncoming.clear();
    mSent.clear();
    mPongs.clear();
    post([](QtSyncSocketWorker& worker) { worker.drop(); });
    notify();
    if (!isAllowedUrl(url, mOptions.allowLoopbackWs)) {
        // A refused address raises nothing here; with generation 0 the next send, receive or ping
        // throws NotConnected.
        co_return;
    }
    const uint64_t generation = ++mLastGeneration;
    mGeneration = generation;
    mSettled = false;
    mEnded = false;
    post([generation, url](QtSyncSocketWorker& worker) { worker.open(generation, url); });
    const auto alive = mAlive;
    // Ends on success and on failure alike; after a failed attempt receive throws once mEnded is
    // set. The copied flag is read first, since this object may be destroyed during the wait.
    while (*alive && mGeneration == generation && !mSettled) {
        co_await Wake{*this};
    }
}

QCoro::Task<void> QtSyncSocket::send(SyncMessage message) {
    const uint64_t generation = mGeneration;
    if (generation == 0) {
        throw SyncSocketError(SyncSocketError::Kind::NotConnected);
    }
    const uint64_t request = ++mNextRequest;
    post([generation, request, message = std::move(message)](QtSyncSocketWorker& worker) {
        worker.send(generation, request, message);
    });
    const auto alive = mAlive;
    for (;;) {
        if (!*alive || mGeneration != generation) {
            throw SyncSocketError(SyncSocketError::Kind::NotConnected);
        }
        if (auto found = mSent.find(request); found != mSent.end()) {
            const auto error = found->second;
            mSent.erase(found);
            if (error) {
                std::rethrow_exception(error);
            }
            co_return;
        }
        co_await Wake{*this};
    }
}

QCoro::Task<SyncMessage> QtSyncSocket::receive() {
    const uint64_t generation = mGeneration;
    const auto alive = mAlive;
    for (;;) {
        if (!*alive || generation == 0 || mGeneration != generation) {
            throw SyncSocketError(SyncSocketError::Kind::NotConnected);
        }
        // Looked at before mEnded, so messages that came before the end are still handed out: with
        // two queued, two calls return them and the third throws.
        if (!mIncoming.empty()) {
            auto incoming = std::move(mIncoming.front());
            mIncoming.pop_front();
            if (auto* message = std::get_if<SyncMessage>(&incoming)) {
                co_return std::move(*message);
            }
            // The bad entry is already off the queue, so the next receive goes on with the one
            // after it.
            std::rethrow_exception(std::get<std::exception_ptr>(incoming));
        }
        if (mEnded) {
            throw SyncSocketError(SyncSocketError::Kind::NotConnected);
        }
        co_await Wake{*this};
    }
}

QCoro::Task<void> QtSyncSocket::ping() {
    const uint64_t generation = mGeneration;
    if (generation == 0) {
        throw SyncSocketError(SyncSocketError::Kind::NotConnected);
    }
    // Random bytes tie a pong to this very ping; a late answer to an earlier one does not match.
    QByteArray payload(8, '\0');
    secureRandomBytes(payload.data(), static_cast<size_t>(payload.size()));
    post([generation, payload](QtSyncSocketWorker& worker) { worker.ping(generation, payload); });
    // Shared with the timer, which can fire after this coroutine has returned.
    auto timedOut = std::make_shared<bool>(false);
    // Precise: on Qt's default coarse timer the deadline slips by up to half a second, which
    // a frozen connection's detection adds straight onto the heartbeat interval.
    QTimer::singleShot(mOptions.pingTimeout, Qt::PreciseTimer, this, [this, timedOut] {
        *timedOut = true;
        notify();
    });
    const auto alive = mAlive;
    for (;;) {
        if (!*alive || mGeneration != generation) {
            throw SyncSocketError(SyncSocketError::Kind::NotConnected);
        }
        // Comes before the deadline test, so a pong that is already here counts even if time has
        // run out.
        if (auto found = std::find(mPongs.begin(), mPongs.end(), payload); found != mPongs.end()) {
            mPongs.erase(found);
            co_return;
        }
        if (*timedOut || mEnded) {
            throw SyncSocketError(SyncSocketError::Kind::NotConnected);
        }
        co_await Wake{*this};
    }
}

// Finishes without waiting: the owner's state is cleared at once, and the socket thread drops the
// socket when it gets to the work.
QCoro::Task<void> QtSyncSocket::close() {
    mGeneration = 0;
    mIncoming.clear();
    mSent.clear();
    mPongs.clear();
    post([](QtSyncSocketWorker& worker) { worker.drop(); });
    notify();
    co_return;
}

void QtSyncSocket::notify() {
    // The list is taken out first, because a resumed coroutine that waits again adds itself to
    // mWaiters during the loop.
    for (auto waiter : std::exchange(mWaiters, {})) {
        waiter.resume();
    }
}

void QtSyncSocket::settled(uint64_t generation) {
    if (generation == mGeneration) {
        mSettled = true;
        notify();
    }
}

void QtSyncSocket::ended(uint64_t generation) {
    if (generation == mGeneration) {
        // Also settles, so connect cannot go on waiting. Queued messages stay for receive.
        mSettled = true;
        mEnded = true;
        notify();
    }
}

void QtSyncSocket::arrived(uint64_t generation, Incoming incoming) {
    if (generation == mGeneration) {
        mIncoming.push_back(std::move(incoming));
        notify();
    }
}

void QtSyncSocket::sent(uint64_t generation, uint64_t request, std::exception_ptr error) {
    if (generation == mGeneration) {
        mSent[request] = std::move(error);
        notify();
    }
}

void QtSyncSocket::ponged(uint64_t generation, const QByteArray& payload) {
    if (generation == mGeneration) {
        // Kept until ping finds its payload, or until connect or close clears the list.
        mPongs.push_back(payload);
        notify();
    }
}

} // namespace vorrata
