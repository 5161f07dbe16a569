/*
 * Two threads share the work: a Worker on its own QThread owns the sockets and parses requests,
 * while FakeHttpServer keeps the script, the handler and the received requests under one mutex.
 * Each complete request passes from read() to replyFor(), which records it and picks a reply, then
 * to answer(), which writes, delays, withholds or drops it. The constructor blocks until the
 * worker has its port, so url() is usable once construction ends.
 */
#include "fakes/FakeHttpServer.h"

#include "base/ThreadHandoff.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <future>
#include <map>
#include <stdexcept>

namespace vorrata::test {

// Names match without regard to case and the first match wins. A missing header gives an empty
// array, which read() turns into a body length of 0.
QByteArray FakeRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

FakeReply FakeReply::json(QByteArray body, int status) {
    FakeReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json"}};
    reply.body = std::move(body);
    return reply;
}

namespace {

QByteArray reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

// Lives on the server thread: accepts connections, parses requests, writes scripted replies.
class FakeHttpServer::Worker : public QObject {
public:
    Worker(FakeHttpServer& owner, std::optional<QSslConfiguration> tls) : mOwner(owner) {
        if (tls) {
            auto server = std::make_unique<QSslServer>(this);
            server->setSslConfiguration(*tls);
            // A failed handshake (the client did not trust us) just drops the connection.
            connect(server.get(), &QSslServer::errorOccurred, this,
                    [](QSslSocket* socket, QAbstractSocket::SocketError) { socket->close(); });
            // The worker is already the QObject parent, so release() leaves one owner. As a child,
            // the server also follows the worker to the server thread.
            mServer = server.release();
        } else {
            mServer = new QTcpServer(this);
        }
        connect(mServer, &QTcpServer::pendingConnectionAvailable, this, &Worker::accept);
    }

    quint16 listen() {
        // Port 0 lets the system pick a free port.
        if (!mServer->listen(QHostAddress::LocalHost, 0)) {
            throw std::runtime_error("fake server cannot listen");
        }
        return mServer->serverPort();
    }

private:
    void accept() {
        // One signal may stand for several waiting connections, so this drains them all.
        while (QTcpSocket* socket = mServer->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            // Deletion has to be deferred: abort() in answer() can emit disconnected while read()
            // still uses this socket's buffer.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Buffers are keyed by address. Erasing here keeps a later socket at the same address
            // from inheriting old bytes.
            connect(socket, &QObject::destroyed, this, [this, socket] { mBuffers.erase(socket); });
            // Bytes that came in before readyRead was connected may raise no further signal, so
            // they are read at once.
            read(socket);
        }
    }

    // Answers every complete request in the buffer, so split requests and several in one packet
    // both work. "GET /a HTTP/1.1" gives method "GET" and target "/a"; an incomplete request stays
    // buffered until the next readyRead.
    void read(QTcpSocket* socket) {
        QByteArray& buffer = mBuffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QByteArray head = buffer.left(end);
            FakeRequest request;
            const QList<QByteArray> lines = head.split('\n');
            request.line = lines.value(0).trimmed();
            const QList<QByteArray> parts = request.line.split(' ');
            request.method = parts.value(0);
            request.target = parts.value(1);
            qint64 bodyLength = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0) {
                    request.headers.append(
                        {line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                }
            }
            bodyLength = request.header("Content-Length").toLongLong();
            // With a head of 60 bytes and Content-Length 10, a full request takes 74 bytes. At 70
            // bytes, 70 - 60 - 4 = 6 is below 10, so nothing is removed and the head is parsed
            // again when more arrives.
            if (buffer.size() - end - 4 < bodyLength) {
                return; // the rest of the body is still on its way
            }
            buffer.remove(0, end + 4);
            request.body = buffer.left(bodyLength);
            buffer.remove(0, bodyLength);
            answer(socket, mOwner.replyFor(request));
        }
    }

    // `stall` is checked before `close`, and both take effect at once, whatever `delay` or
    // `heldUntil` say.
    void answer(QTcpSocket* socket, FakeReply reply) {
        if (reply.stall) {
            return;
        }
        if (reply.close) {
            socket->abort();
            return;
        }
        // The client may hang up while a reply is delayed or held; the guard then turns the late
        // write into a no-op.
        QPointer<QTcpSocket> guard(socket);
        auto write = [guard, reply] {
            if (!guard) {
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                             reasonOf(reply.status) + "\r\n";
            for (const auto& [name, value] : reply.headers) {
                out += name + ": " + value + "\r\n";
            }
            // `untilClose` wins over `contentLength`: no length is sent then, even if one was set.
            if (reply.untilClose) {
                out += "Connection: close\r\n\r\n";
            } else {
                out += "Content-Length: " +
                       QByteArray::number(reply.contentLength.value_or(reply.body.size())) +
                       "\r\n\r\n";
            }
            out += reply.body;
            guard->write(out);
            if (reply.untilClose || reply.closeAfterBody) {
                // Unlike abort(), this sends the bytes already written before it closes.
                guard->disconnectFromHost();
            }
        };
        if (reply.heldUntil.valid()) {
            waitThenWrite(reply.heldUntil, reply.delay, write);
        } else if (reply.delay.count() > 0) {
            QTimer::singleShot(reply.delay, this, write);
        } else {
            write();
        }
    }

    // Looks again every few milliseconds on this thread, which answers other connections
    // meanwhile.
    void waitThenWrite(std::shared_future<void> held, std::chrono::milliseconds delay,
                       std::function<void()> write) {
        if (held.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            QTimer::singleShot(5, this, [this, held, delay, write] {
                waitThenWrite(held, delay, write);
            });
            return;
        }
        // The delay counts from when the hold was seen released, not from the request's arrival.
        QTimer::singleShot(delay, this, write);
    }

    FakeHttpServer& mOwner;
    QTcpServer* mServer = nullptr;
    std::map<QTcpSocket*, QByteArray> mBuffers;
};

FakeHttpServer::FakeHttpServer(std::optional<QSslConfiguration> tls)
    : mTls(tls.has_value()), mThread(std::make_unique<QThread>()) {
    mThread->setObjectName(QStringLiteral("fake-http"));
    // Made without a parent, because moveToThread() refuses an object that has one.
    mWorker = new Worker(*this, std::move(tls));
    mWorker->moveToThread(mThread.get());
    // The sockets and the listening server are the worker's children, so it must be deleted on its
    // own thread. Qt still runs deferred deletions there as the thread finishes.
    QObject::connect(mThread.get(), &QThread::finished, mWorker, &QObject::deleteLater);
    // Made before the thread starts, so the thread checker sees the promise made before the
    // thread sets it: the call that sets it travels through Qt's queue, out of the checker's
    // sight.
    std::promise<quint16> port;
    mThread->start();
    // The call is queued to the worker's thread, so listening starts there. It may hold the local
    // promise by reference because get() below blocks until the promise is set.
    QMetaObject::invokeMethod(mWorker, handedOver([this, &port] {
                                  try {
                                      port.set_value(mWorker->listen());
                                  } catch (...) {
                                      port.set_exception(std::current_exception());
                                  }
                              }));
    mPort = port.get_future().get();
}

FakeHttpServer::~FakeHttpServer() {
    // Once the thread is joined, no replyFor() can run on members being destroyed. Replies still
    // delayed or held are never sent.
    mThread->quit();
    mThread->wait();
    // The join happens inside Qt, out of the thread checker's sight: what the server's thread
    // last wrote under the lock (the requests) is ordered before it goes by taking it once more.
    const std::lock_guard lock(mMutex);
}

QUrl FakeHttpServer::url(const QByteArray& pathAndQuery) const {
    const QByteArray base =
        (mTls ? "https://127.0.0.1:" : "http://127.0.0.1:") + QByteArray::number(mPort);
    return QUrl::fromEncoded(base + pathAndQuery, QUrl::StrictMode);
}

void FakeHttpServer::enqueue(FakeReply reply) {
    std::lock_guard lock(mMutex);
    mScript.push_back(std::move(reply));
}

void FakeHttpServer::setHandler(Handler handler) {
    std::lock_guard lock(mMutex);
    mHandler = std::move(handler);
}

// Runs on the server thread. Recording the request and taking its reply under one lock keeps
// script order and arrival order in step.
FakeReply FakeHttpServer::replyFor(const FakeRequest& request) {
    Handler handler;
    std::optional<FakeReply> scripted;
    {
        std::lock_guard lock(mMutex);
        mRequests.push_back(request);
        if (!mScript.empty()) {
            scripted = std::move(mScript.front());
            mScript.pop_front();
        } else {
            // Copied so that it runs without the lock: a handler may then call enqueue() or
            // requests(), which take the same non-recursive mutex.
            handler = mHandler;
        }
    }
    // Waiters wake before the handler runs, so waitForRequests() can return while the request is
    // still unanswered.
    mArrived.notify_all();
    if (scripted) {
        return *scripted;
    }
    if (handler) {
        // A handler that blocks here holds up all connections, as they share this thread.
        return handler(request);
    }
    FakeReply notFound;
    notFound.status = 404;
    return notFound;
}

std::vector<FakeRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(mMutex);
    return mRequests;
}

std::vector<QByteArray> FakeHttpServer::targets() const {
    std::vector<QByteArray> out;
    for (const FakeRequest& request : requests()) {
        out.push_back(request.target);
    }
    return out;
}

// `count` is the total since construction, not the number of new requests: after two have arrived,
// waiting for the next one takes a count of 3.
bool FakeHttpServer::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mMutex);
    return mArrived.wait_for(lock, timeout, [&] { return mRequests.size() >= count; });
}

} // namespace vorrata::test
