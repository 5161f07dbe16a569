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

QCoro::Task<HttpResult> QtHttpTransport::send(HttpRequest request, std::stop_token stop) {
    RequestHops hops(request, mServices.allowLoopbackHttp);
    for (;;) {
        if (!hops.mayGo()) {
            co_return HttpError::Refused;
        }
        if (stop.stop_requested()) {
            co_return HttpError::Cancelled;
        }
        const QNetworkRequest wire = wireRequest(hops.url(), request);

        std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
            hops.body().isEmpty() && hops.method() == "GET"
                ? mManager->get(wire)
                : mManager->sendCustomRequest(wire, hops.method(), hops.body()));
        ++mRequestsSent;
        QNetworkReply* raw = reply.get();
        const int64_t cap = request.maxBodyBytes;
        // Shared with the handlers below; they never touch it after asking for the abort, which
        // is queued so that no handler runs inside the coroutine's own resumption.
        struct Progress {
            QByteArray body;
            bool tooLarge = false;
            bool tlsFailed = false;
        } progress;
        auto refuse = [raw, &progress] {
            if (!progress.tooLarge) {
                progress.tooLarge = true;
                QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
            }
        };
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, cap, refuse] {
            const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > cap) {
                refuse();
            }
        });
        QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, cap, refuse, &progress] {
            if (progress.tooLarge) {
                raw->readAll();
                return;
            }
            progress.body += raw->readAll();
            if (progress.body.size() > cap) {
                progress.body.clear();
                refuse();
            }
        });
        QObject::connect(raw, &QNetworkReply::sslErrors, raw,
                         [&progress] { progress.tlsFailed = true; });

        {
            // The stop may come from another thread; the reply is only touched on its own.
            auto wait = std::make_shared<ReplyWait>();
            std::stop_callback onStop(stop, [raw, wait] { stopReply(raw, wait); });
            co_await ReplyFinished{raw, wait.get()};
        }

        if (stop.stop_requested()) {
            co_return HttpError::Cancelled;
        }
        if (progress.tooLarge) {
            co_return HttpError::TooLarge;
        }
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            switch (raw->error()) {
            case QNetworkReply::OperationCanceledError:
            case QNetworkReply::TimeoutError:
                // Neither a stop nor the cap aborted it: the transfer timeout did.
                co_return HttpError::TimedOut;
            case QNetworkReply::SslHandshakeFailedError:
                co_return HttpError::Tls;
            default:
                co_return progress.tlsFailed ? HttpError::Tls : HttpError::Network;
            }
        }
        if (raw->error() == QNetworkReply::OperationCanceledError ||
            raw->error() == QNetworkReply::TimeoutError) {
            // Headers came, then the body stalled.
            co_return HttpError::TimedOut;
        }
        progress.body += raw->readAll();
        if (progress.body.size() > cap) {
            co_return HttpError::TooLarge;
        }

        HttpResponse response;
        response.status = status.toInt();
        for (const auto& pair : raw->rawHeaderPairs()) {
            response.headers.append(pair);
        }
        switch (hops.next(response.status, response.header("location"))) {
        case RequestHops::Step::Follow:
            continue;
        case RequestHops::Step::Refused:
            co_return HttpError::Refused;
        case RequestHops::Step::TooManyRedirects:
            co_return HttpError::Network;
        case RequestHops::Step::Answer:
            break;
        }
        response.body = std::move(progress.body);
        co_return response;
    }
}

QCoro::Task<HttpResult> QtHttpTransport::download(HttpRequest request, std::filesystem::path file,
                                                  std::function<void(int64_t)> onLength,
                                                  std::function<void(int64_t)> onData,
                                                  std::stop_token stop) {
    RequestHops hops(request, mServices.allowLoopbackHttp);
    QFile out(QString::fromStdString(file.string()));
    auto fail = [&out](HttpError error) -> HttpResult {
        out.close();
        out.remove();
        return error;
    };
    for (;;) {
        if (!hops.mayGo()) {
            co_return fail(HttpError::Refused);
        }
        if (stop.stop_requested()) {
            co_return fail(HttpError::Cancelled);
        }
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            co_return HttpError::Network;
        }
        const QNetworkRequest wire = wireRequest(hops.url(), request);
        std::unique_ptr<QNetworkReply, ReplyDeleter> reply(mManager->get(wire));
        ++mRequestsSent;
        QNetworkReply* raw = reply.get();
        const int64_t cap = request.maxBodyBytes;
        struct Progress {
            int64_t received = 0;
            bool tooLarge = false;
            bool writeFailed = false;
            bool tlsFailed = false;
        } progress;
        auto abort = [raw] {
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
        };
        // Only a plain 200 body is kept; a redirect's or an error's body is read and dropped.
        auto isBody = [raw] {
            return raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        };
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw,
                         [raw, cap, abort, isBody, &onLength, &progress] {
                             const QVariant length =
                                 raw->header(QNetworkRequest::ContentLengthHeader);
                             if (!length.isValid() || !isBody()) {
                                 return;
                             }
                             if (length.toLongLong() > cap) {
                                 progress.tooLarge = true;
                                 abort();
                             } else if (onLength) {
                                 onLength(length.toLongLong());
                             }
                         });
        QObject::connect(raw, &QNetworkReply::readyRead, raw,
                         [raw, cap, abort, isBody, &out, &onData, &progress] {
                             const QByteArray chunk = raw->readAll();
                             if (progress.tooLarge || progress.writeFailed || !isBody()) {
                                 return;
                             }
                             progress.received += chunk.size();
                             if (progress.received > cap) {
                                 progress.tooLarge = true;
                                 abort();
                                 return;
                             }
                             if (out.write(chunk) != chunk.size()) {
                                 progress.writeFailed = true;
                                 abort();
                                 return;
                             }
                             if (onData && !chunk.isEmpty()) {
                                 onData(chunk.size());
                             }
                         });
        QObject::connect(raw, &QNetworkReply::sslErrors, raw,
                         [&progress] { progress.tlsFailed = true; });
        {
            auto wait = std::make_shared<ReplyWait>();
            std::stop_callback onStop(stop, [raw, wait] { stopReply(raw, wait); });
            co_await ReplyFinished{raw, wait.get()};
        }
        if (stop.stop_requested()) {
            co_return fail(HttpError::Cancelled);
        }
        if (progress.tooLarge) {
            co_return fail(HttpError::TooLarge);
        }
        if (progress.writeFailed) {
            co_return fail(HttpError::Network);
        }
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || raw->error() == QNetworkReply::OperationCanceledError ||
            raw->error() == QNetworkReply::TimeoutError) {
            switch (raw->error()) {
            case QNetworkReply::OperationCanceledError:
            case QNetworkReply::TimeoutError:
                co_return fail(HttpError::TimedOut);
            case QNetworkReply::SslHandshakeFailedError:
                co_return fail(HttpError::Tls);
            default:
                co_return fail(progress.tlsFailed ? HttpError::Tls : HttpError::Network);
            }
        }
        const QByteArray rest = raw->readAll();
        if (!rest.isEmpty() && isBody()) {
            progress.received += rest.size();
            if (progress.received > cap) {
                co_return fail(HttpError::TooLarge);
            }
            if (out.write(rest) != rest.size()) {
                co_return fail(HttpError::Network);
            }
            if (onData) {
                onData(rest.size());
            }
        }
        HttpResponse response;
        response.status = status.toInt();
        for (const auto& pair : raw->rawHeaderPairs()) {
            response.headers.append(pair);
        }
        switch (hops.next(response.status, response.header("location"))) {
        case RequestHops::Step::Follow:
            out.close();
            continue;
        case RequestHops::Step::Refused:
            co_return fail(HttpError::Refused);
        case RequestHops::Step::TooManyRedirects:
            co_return fail(HttpError::Network);
        case RequestHops::Step::Answer:
            break;
        }
        if (response.status != 200 || !out.flush()) {
            out.close();
            out.remove();
            co_return response;
        }
        out.close();
        co_return response;
    }
}

} // namespace vorrata
