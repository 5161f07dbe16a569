#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace vorrata {

/** One HTTP request as an online client asks for it. A plain value; any thread. */
struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";
    /** Extra headers, in order; the transport adds its own User-Agent. */
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /** The request fails when no byte moves for this long. */
    std::chrono::milliseconds timeout{60000};
    /** The largest response body accepted; a larger one fails the request. */
    int64_t maxBodyBytes = 4 * 1024 * 1024;
};

/** Why a request brought no response. */
enum class HttpError {
    /** The transport would not fetch the address (scheme, host or a redirect target). */
    Refused,
    TimedOut,
    /** The body was, or was announced to be, larger than the request's cap. */
    TooLarge,
    /** The caller's stop was requested. */
    Cancelled,
    /** Connection failures, broken replies, too many redirects. */
    Network,
    /** The peer's certificate was not trusted, or the handshake failed. */
    Tls,
};

/** The text of an error kind, for logs and test output. Never throws. */
[[nodiscard]] std::string_view httpErrorText(HttpError error) noexcept;

/** A response of any status. A plain value; any thread. */
struct HttpResponse {
    int status = 0;
    /** Headers as received, in order. */
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    /** The first header of that name (compared without case); absent when there is none. */
    [[nodiscard]] std::optional<QByteArray> header(std::string_view name) const;
};

using HttpResult = std::variant<HttpError, HttpResponse>;

} // namespace vorrata
