#include "net/QtHttpTransport.h"

#include "net/RequestHops.h"

#include <QFile>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <coroutine>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace vorrata {

namespace {

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        reply->disconnect();
        reply->deleteLater();
    }
};

// The wait for one reply's end, shared by its awaiter and its stop.
struct ReplyWait : std::enable_shared_from_this<ReplyWait> {
    std::coroutine_handle<> waiter;
};

/**
 * Awaits the reply's end. The end resumes the waiter through the event loop, after the reply's
 * own code has returned, since what runs on may delete the reply or its manager. Holds nothing
 * but pointers, so GCC 12's second destruction of a co_await's temporary awaiter is harmless.
 */
struct ReplyFinished {
    QNetworkReply* reply;
    ReplyWait* wait; // owned by the awaiting frame; the end's slot keeps its own share

    [[nodiscard]] bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiter) const {
        wait->waiter = waiter;
        QObject::connect(
            reply, &QNetworkReply::finished, reply,
            [wait = wait->shared_from_this()] {
                if (auto resume = std::exchange(wait->waiter, {})) {
                    resume.resume();
                }
            },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    void await_resume() const noexcept {}
};

// A stop asked on the reply's own thread aborts it and resumes the waiter there and then, once
// the abort has returned: an owner that stops its request as it goes ends the awaiting
// coroutine before it is gone, whether or not the event loop runs again. A stop from another
// thread is queued to the reply's, whose end then resumes the waiter as any end does.
void stopReply(QNetworkReply* reply, const std::shared_ptr<ReplyWait>& wait) {
    if (QThread::currentThread() != reply->thread()) {
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        return;
    }
    reply->abort();
    // Taken before it runs: the frame holding this stop may be gone once it has.
    if (auto resume = std::exchange(wait->waiter, {})) {
        resume.resume();
    }
}

} // namespace

QtHttpTransport::QtHttpTransport(OnlineServices services,
                                 QList<QSslCertificate> trustedCertificates)
    : mServices(std::move(services)), mUserAgent(mServices.userAgent()),
      mTrusted(std::move(trustedCertificates)),
      mManager(std::make_unique<QNetworkAccessManager>()) {
    mManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QtHttpTransport::~QtHttpTransport() = default;

// Every request and download leaves the same way: no redirects followed by Qt, no cache, no
// cookies, our User-Agent, and only the trusted certificates when some are set.
QNetworkRequest QtHttpTransport::wireRequest(const QUrl& url, const HttpRequest& request) const {
    QNetworkRequest wire(url);
    wire.setTransferTimeout(static_cast<int>(
        std::clamp<int64_t>(request.timeout.count(), 1, std::numeric_limits<int>::max())));
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                      QNetworkRequest::ManualRedirectPolicy);
    wire.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    wire.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    wire.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    wire.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto& [name, value] : request.headers) {
        wire.setRawHeader(name, value);
    }
    wire.setRawHeader("User-Agent", mUserAgent.toUtf8());
    if (!mTrusted.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(mTrusted);
        wire.setSslConfiguration(tls);
    }
    return wire;
}

// Where the body of each hop's answer goes, and what becomes of it when the request ends.
// Owned by the exchange's frame; used on the transport's thread only.
class ReplySink {
public:
    virtual ~ReplySink() = default;

    /** Ready for the next hop's body; false when it cannot be, which ends the request. */
    virtual bool open() = 0;
    /** Whether the body of an answer of `status` is kept; another's is read and dropped. */
    [[nodiscard]] virtual bool keeps(int status) const = 0;
    /** A kept body is announced to be `length` bytes, within the cap. */
    virtual void announced(int64_t /*length*/) {}
    /** The kept body's next bytes; false when they could not be stored. */
    virtual bool take(const QByteArray& chunk) = 0;
    /** The body passed the cap: what was taken is no longer wanted. */
    virtual void overflowed() {}
    /** The answer sends the request on to another hop. */
    virtual void redirected() {}
    /** The request failed: nothing of it is kept. */
    virtual void discard() {}
    /** `response` is the request's answer: it gets what was kept of it. */
    virtual void finish(HttpResponse& response) = 0;
};

namespace {

// Each hop's body in memory, the last one's handed out with its response.
class MemorySink final : public ReplySink {
public:
    bool open() override {
        mBody.clear();
        return true;
    }
    [[nodiscard]] bool keeps(int /*status*/) const override { return true; }
    bool take(const QByteArray& chunk) override {
        mBody += chunk;
        return true;
    }
    void overflowed() override { mBody.clear(); }
    void finish(HttpResponse& response) override { response.body = std::move(mBody); }

private:
    QByteArray mBody;
};

// A plain 200 body written to a file as it arrives; a redirect's or an error's is dropped.
class FileSink final : public ReplySink {
public:
    FileSink(const std::filesystem::path& file, std::function<void(int64_t)> onLength,
             std::function<void(int64_t)> onData)
        : mOut(QString::fromStdString(file.string())), mOnLength(std::move(onLength)),
          mOnData(std::move(onData)) {}

    bool open() override { return mOut.open(QIODevice::WriteOnly | QIODevice::Truncate); }
    [[nodiscard]] bool keeps(int status) const override { return status == 200; }
    void announced(int64_t length) override {
        if (mOnLength) {
            mOnLength(length);
        }
    }
    bool take(const QByteArray& chunk) override {
        if (mOut.write(chunk) != chunk.size()) {
            return false;
        }
        if (mOnData && !chunk.isEmpty()) {
            mOnData(chunk.size());
        }
        return true;
    }
    void redirected() override { mOut.close(); }
    void discard() override {
        mOut.close();
        mOut.remove();
    }
    // Only a 200 whose bytes all reached the disk leaves its file.
    void finish(HttpResponse& response) override {
        if (response.status != 200 || !mOut.flush()) {
            discard();
            return;
        }
        mOut.close();
    }

private:
    QFile mOut;
    std::function<void(int64_t)> mOnLength;
    std::function<void(int64_t)> mOnData;
};

// What one hop's handlers found, shared by them and the exchange awaiting the hop's end. They
// never touch it after asking for the abort, which is queued so that no handler runs inside the
// coroutine's own resumption.
struct HopProgress {
    int64_t received = 0;
    bool tooLarge = false;
    bool takeFailed = false;
    bool tlsFailed = false;
};

// Hands the reply's body to `sink` as it arrives, as far as the sink keeps it, refusing a body
// announced or grown past `cap`.
void feed(QNetworkReply* raw, ReplySink* sink, int64_t cap, HopProgress& progress) {
    auto abort = [raw] {
        QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    auto refuse = [abort, sink, &progress] {
        if (!progress.tooLarge) {
            progress.tooLarge = true;
            sink->overflowed();
            abort();
        }
    };
    auto keeps = [raw, sink] {
        return sink->keeps(raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, cap, sink, refuse, keeps] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid() || !keeps()) {
            return;
        }
        if (length.toLongLong() > cap) {
            refuse();
        } else {
            sink->announced(length.toLongLong());
        }
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw,
                     [raw, cap, sink, abort, refuse, keeps, &progress] {
                         const QByteArray chunk = raw->readAll();
                         if (progress.tooLarge || progress.takeFailed || !keeps()) {
                             return;
                         }
                         progress.received += chunk.size();
                         if (progress.received > cap) {
                             refuse();
                         } else if (!sink->take(chunk)) {
                             progress.takeFailed = true;
                             abort();
                         }
                     });
    QObject::connect(raw, &QNetworkReply::sslErrors, raw,
                     [&progress] { progress.tlsFailed = true; });
}

// Why a reply that ended without an answer, or whose body stalled, failed, once neither a stop
// nor the cap nor the sink explains it.
HttpError replyError(QNetworkReply::NetworkError error, bool tlsFailed) {
    switch (error) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        // Nothing of ours aborted it: the transfer timeout did, before the headers or after.
        return HttpError::TimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpError::Tls;
    default:
        return tlsFailed ? HttpError::Tls : HttpError::Network;
    }
}

// How a finished hop that was not stopped failed, if it did; when not, the body's last bytes
// have gone to `sink`.
std::optional<HttpError> hopFailure(QNetworkReply* raw, ReplySink& sink, int64_t cap,
                                    HopProgress& progress) {
    if (progress.tooLarge) {
        return HttpError::TooLarge;
    }
    if (progress.takeFailed) {
        return HttpError::Network;
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || raw->error() == QNetworkReply::OperationCanceledError ||
        raw->error() == QNetworkReply::TimeoutError) {
        return replyError(raw->error(), progress.tlsFailed);
    }
    const QByteArray rest = raw->readAll();
    if (!rest.isEmpty() && sink.keeps(status.toInt())) {
        progress.received += rest.size();
        if (progress.received > cap) {
            return HttpError::TooLarge;
        }
        if (!sink.take(rest)) {
            return HttpError::Network;
        }
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<HttpResult> QtHttpTransport::send(HttpRequest request, std::stop_token stop) {
    return exchange(std::move(request), std::make_unique<MemorySink>(), std::move(stop));
}

QCoro::Task<HttpResult> QtHttpTransport::download(HttpRequest request, std::filesystem::path file,
                                                  std::function<void(int64_t)> onLength,
                                                  std::function<void(int64_t)> onData,
                                                  std::stop_token stop) {
    request.method = "GET";
    request.body.clear();
    return exchange(std::move(request),
                    std::make_unique<FileSink>(file, std::move(onLength), std::move(onData)),
                    std::move(stop));
}

QCoro::Task<HttpResult> QtHttpTransport::exchange(HttpRequest request,
                                                  std::unique_ptr<ReplySink> sink,
                                                  std::stop_token stop) {
    RequestHops hops(request, mServices.allowLoopbackHttp);
    auto fail = [&sink](HttpError error) -> HttpResult {
        sink->discard();
        return error;
    };
    for (;;) {
        if (!hops.mayGo()) {
            co_return fail(HttpError::Refused);
        }
        if (stop.stop_requested()) {
            co_return fail(HttpError::Cancelled);
        }
        if (!sink->open()) {
            co_return HttpError::Network;
        }
        const QNetworkRequest wire = wireRequest(hops.url(), request);

        std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
            hops.body().isEmpty() && hops.method() == "GET"
                ? mManager->get(wire)
                : mManager->sendCustomRequest(wire, hops.method(), hops.body()));
        ++mRequestsSent;
        QNetworkReply* raw = reply.get();
        HopProgress progress;
        feed(raw, sink.get(), request.maxBodyBytes, progress);

        {
            // The stop may come from another thread; the reply is only touched on its own.
            auto wait = std::make_shared<ReplyWait>();
            std::stop_callback onStop(stop, [raw, wait] { stopReply(raw, wait); });
            co_await ReplyFinished{raw, wait.get()};
        }

        if (stop.stop_requested()) {
            co_return fail(HttpError::Cancelled);
        }
        if (std::optional<HttpError> failure =
                hopFailure(raw, *sink, request.maxBodyBytes, progress)) {
            co_return fail(*failure);
        }
        HttpResponse response;
        response.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        for (const auto& pair : raw->rawHeaderPairs()) {
            response.headers.append(pair);
        }
        switch (hops.next(response.status, response.header("location"))) {
        case RequestHops::Step::Follow:
            sink->redirected();
            continue;
        case RequestHops::Step::Refused:
            co_return fail(HttpError::Refused);
        case RequestHops::Step::TooManyRedirects:
            co_return fail(HttpError::Network);
        case RequestHops::Step::Answer:
            break;
        }
        sink->finish(response);
        co_return response;
    }
}

} // namespace vorrata
