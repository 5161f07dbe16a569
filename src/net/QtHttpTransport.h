#pragma once

#include "net/HttpTransport.h"
#include "net/OnlineServices.h"

#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>

#include <filesystem>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace vorrata {

class ReplySink;

/**
 * The transport on QtNetwork. It owns one QNetworkAccessManager and is used only on the thread
 * it was made on, which must run an event loop (a lyrics pass makes its own on its thread).
 *
 * Redirects are followed here rather than by Qt, hop by hop as RequestHops says, so every
 * address a request goes to passes the same check; a hop it refuses ends the request as
 * Refused, and one redirect too many as Network. Certificates are checked;
 * cookies and the cache are never used; each request has a transfer timeout and a body cap,
 * checked against Content-Length and again while the body arrives.
 */
class QtHttpTransport final : public HttpTransport {
public:
    /**
     * `trustedCertificates`, when not empty, replaces the system's trusted roots (tests trust
     * exactly their own certificate). Throws nothing but bad_alloc.
     */
    explicit QtHttpTransport(OnlineServices services,
                             QList<QSslCertificate> trustedCertificates = {});
    ~QtHttpTransport() override;
    QtHttpTransport(const QtHttpTransport&) = delete;
    QtHttpTransport& operator=(const QtHttpTransport&) = delete;

    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop) override;

    /**
     * A GET (whatever the request's method and body) whose body streams into `file` (made
     * anew; removed again on any failure) rather than memory, under the same address,
     * redirect, timeout and cap checks as `send`.
     * `onLength` hears an announced length, `onData` each chunk's size, both on this thread.
     * Completes with the final response (its body empty) or an error; a status other than
     * 200 also removes the file.
     */
    QCoro::Task<HttpResult> download(HttpRequest request, std::filesystem::path file,
                                     std::function<void(int64_t)> onLength,
                                     std::function<void(int64_t)> onData, std::stop_token stop);

    /** How many requests went out on the wire, redirects and repeats included. Own thread. */
    [[nodiscard]] int64_t requestsSent() const noexcept { return mRequestsSent; }

private:
    [[nodiscard]] QNetworkRequest wireRequest(const QUrl& url, const HttpRequest& request) const;
    /**
     * The request hop by hop, with its checks, cap, stop and errors; each answer's body goes
     * to `sink`, the one thing send and download do not share.
     */
    QCoro::Task<HttpResult> exchange(HttpRequest request, std::unique_ptr<ReplySink> sink,
                                     std::stop_token stop);

    OnlineServices mServices;
    QString mUserAgent;
    QList<QSslCertificate> mTrusted;
    std::unique_ptr<QNetworkAccessManager> mManager;
    int64_t mRequestsSent = 0;
};

} // namespace vorrata
