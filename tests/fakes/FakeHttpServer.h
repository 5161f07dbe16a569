#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThread;

namespace vorrata::test {

/** One request as the fake received it. */
struct FakeRequest {
    /** The raw request line, e.g. "GET /api/get?track_name=A%20B HTTP/1.1". */
    QByteArray line;
    QByteArray method;
    /** The request target exactly as sent: path and query, still encoded. */
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    /** The body bytes, as many as Content-Length announced. */
    QByteArray body;

    [[nodiscard]] QByteArray header(const QByteArray& name) const;
};

/** What the fake answers to one request. */
struct FakeReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /** Waits this long before answering. */
    std::chrono::milliseconds delay{0};
    /** When valid, answers only once this is ready: a test holds an answer until it has looked. */
    std::shared_future<void> heldUntil;
    /** Sends nothing and holds the connection open (the client times out). */
    bool stall = false;
    /** Closes the connection without any answer. */
    bool close = false;
    /** Announces this Content-Length instead of the body's; with a larger one, the body stalls. */
    std::optional<qint64> contentLength;
    /** Sends no Content-Length and closes the connection after the body, which then ends it. */
    bool untilClose = false;
    /** Closes the connection after the body; with a larger `contentLength`, a body cut short. */
    bool closeAfterBody = false;

    /** A 200 answer with "Content-Type: application/json". */
    static FakeReply json(QByteArray body, int status = 200);
};

/**
 * A scripted HTTP/1.1 server on 127.0.0.1 and a free port, run on a thread of its own so the
 * code under test can block or spin its own event loop. Replies come from the script (in order)
 * and, once it is empty, from the handler (404 without one). With a TLS configuration it listens
 * with TLS. Any thread may script it and read what it received.
 */
class FakeHttpServer {
public:
    using Handler = std::function<FakeReply(const FakeRequest&)>;

    explicit FakeHttpServer(std::optional<QSslConfiguration> tls = std::nullopt);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    [[nodiscard]] quint16 port() const { return mPort; }
    /** "http://127.0.0.1:<port>" (https with TLS) followed by `pathAndQuery`. */
    [[nodiscard]] QUrl url(const QByteArray& pathAndQuery = {}) const;

    /** Appends replies to the script. */
    void enqueue(FakeReply reply);
    void setHandler(Handler handler);

    [[nodiscard]] std::vector<FakeRequest> requests() const;
    /** The request targets (path and query, as sent), in arrival order. */
    [[nodiscard]] std::vector<QByteArray> targets() const;
    /** Waits until at least `count` requests arrived; false on timeout. */
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout) const;

private:
    class Worker;
    friend class Worker;
    FakeReply replyFor(const FakeRequest& request);

    mutable std::mutex mMutex; // guards mScript, mHandler, mRequests
    mutable std::condition_variable mArrived;
    std::deque<FakeReply> mScript;
    Handler mHandler;
    std::vector<FakeRequest> mRequests;

    bool mTls = false;
    quint16 mPort = 0;
    std::unique_ptr<QThread> mThread;
    Worker* mWorker = nullptr; // lives on mThread
};

} // namespace vorrata::test
