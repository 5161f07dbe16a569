/*
 * Keeps one request's state across its redirects. The caller asks mayGo before a hop goes out,
 * then hands the answer's status and Location to next, which ends the request or sets up another
 * hop. next does not check the new address against the allowed ones: that is left to the mayGo
 * before the following hop.
 */
#include "net/RequestHops.h"

#include "net/OnlineServices.h"

#include <algorithm>

namespace vorrata {
namespace {

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool carriesAuthorization(const HttpRequest& request) {
    return std::any_of(request.headers.cbegin(), request.headers.cend(), [](const auto& header) {
        return header.first.compare("Authorization", Qt::CaseInsensitive) == 0;
    });
}

bool sameOrigin(const QUrl& from, const QUrl& to) {
    const QString scheme = from.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    // An https address without a port equals one that names 443.
    return to.scheme().toLower() == scheme && to.host().toLower() == from.host().toLower() &&
           to.port(defaultPort) == from.port(defaultPort);
}

} // namespace

RequestHops::RequestHops(const HttpRequest& request, bool allowLoopbackHttp)
    : mOrigin(request.url), mCarriesAuthorization(carriesAuthorization(request)),
      mAllowLoopbackHttp(allowLoopbackHttp), mUrl(request.url), mMethod(request.method),
      mBody(request.body) {}

bool RequestHops::mayGo() const {
    return isAllowedAddress(mUrl, mAllowLoopbackHttp);
}

RequestHops::Step RequestHops::next(int status, const std::optional<QByteArray>& location) {
    if (!isRedirect(status) || !location) {
        return Step::Answer;
    }
    // Tested before counting: the fifth redirect is followed, the sixth ends here.
    if (mRedirects >= kMaxRedirects) {
        return Step::TooManyRedirects;
    }
    ++mRedirects;
    mUrl = mUrl.resolved(QUrl::fromEncoded(*location));
    // Compared with the first address, not the previous hop's.
    if (mCarriesAuthorization && !sameOrigin(mOrigin, mUrl)) {
        return Step::Refused;
    }
    if (status == 303 && mMethod != "HEAD") {
        mMethod = "GET";
        mBody.clear();
    }
    return Step::Follow;
}

} // namespace vorrata
