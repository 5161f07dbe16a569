#pragma once

#include "net/HttpRequest.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace vorrata {

/**
 * Where one request goes, hop by hop: the address, method and body of each hop, and whether
 * an answer ends the request or sends it on. Every hop's address, the first's and each
 * redirect target's, must pass isAllowedAddress. A 301, 302, 303, 307 or 308 with a Location
 * is followed, at most kMaxRedirects times, from the hop that answered; one without Location
 * is the answer. A request that carries an Authorization header follows only redirects to its
 * own scheme, host and port, so the credential goes nowhere else. A 303 turns any method but
 * HEAD into a GET without a body. A plain value; any thread.
 */
class RequestHops {
public:
    static constexpr int kMaxRedirects = 5;

    enum class Step {
        /** The hop's answer is the request's. */
        Answer,
        /** The request goes on to url(), with method() and body(). */
        Follow,
        /** The redirect would carry the credential elsewhere. */
        Refused,
        /** One redirect more than kMaxRedirects. */
        TooManyRedirects,
    };

    RequestHops(const HttpRequest& request, bool allowLoopbackHttp);

    /** Whether the hop about to go out may: its address passes the check. */
    [[nodiscard]] bool mayGo() const;
    /** What an answer with `status` and `location` means; on Follow the next hop is set. */
    [[nodiscard]] Step next(int status, const std::optional<QByteArray>& location);

    [[nodiscard]] const QUrl& url() const noexcept { return mUrl; }
    [[nodiscard]] const QByteArray& method() const noexcept { return mMethod; }
    [[nodiscard]] const QByteArray& body() const noexcept { return mBody; }

private:
    QUrl mOrigin;
    bool mCarriesAuthorization = false;
    bool mAllowLoopbackHttp = false;
    QUrl mUrl;
    QByteArray mMethod;
    QByteArray mBody;
    int mRedirects = 0;
};

} // namespace vorrata
