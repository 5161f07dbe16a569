/*
 * Fetches catalogue answers and pictures over a shared transport, reducing each kind of failure to
 * an absent value. searchedAddress and downloadImage both go through get() for the request and
 * fetchableAddress for the address check. A lookup can thus chain them: search, pick an address,
 * then download it. The transport and services are held by reference across suspensions, so both
 * must outlive the tasks.
 */
#include "lyrics/ArtworkHttp.h"

#include "lib/image/DownloadedImage.h"

#include <string>

namespace vorrata::ArtworkHttp {

std::optional<QUrl> fetchableAddress(std::string_view address, const OnlineServices& services) {
    const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())),
                   QUrl::StrictMode);
    // An address without a scheme or host is turned away before the transport's own rule is asked.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() ||
        !isAllowedAddress(url, services.allowLoopbackHttp)) {
        return std::nullopt;
    }
    return url;
}

QCoro::Task<std::optional<QByteArray>> get(HttpTransport& transport, QUrl url, int64_t maxBodyBytes,
                                           std::chrono::milliseconds timeout,
                                           std::stop_token stop) {
    HttpRequest request;
    request.url = std::move(url);
    request.maxBodyBytes = maxBodyBytes;
    request.timeout = timeout;
    const HttpResult result = co_await transport.send(std::move(request), stop);
    // The pointer is null when the result holds something other than a response, so it is tested
    // before the status is read.
    const auto* response = std::get_if<HttpResponse>(&result);
    if (response == nullptr || response->status < 200 || response->status > 299 ||
        response->body.isEmpty()) {
        co_return std::nullopt;
    }
    co_return response->body;
}

QCoro::Task<std::optional<QUrl>>
searchedAddress(HttpTransport& transport, std::optional<QUrl> search,
                std::optional<std::string> (*pick)(std::string_view body),
                const OnlineServices& services, std::stop_token stop) {
    if (!search) {
        co_return std::nullopt;
    }
    auto answer = get(transport, std::move(*search), kMaxJsonBytes, services.lookupTimeout,
                      std::move(stop));
    const auto body = co_await std::move(answer);
    if (!body) {
        co_return std::nullopt;
    }
    // The view borrows from `body`, which lives until this coroutine ends; `pick` returns an owned
    // string.
    const auto address =
        pick(std::string_view(body->constData(), static_cast<size_t>(body->size())));
    if (!address) {
        co_return std::nullopt;
    }
    // The picked address comes out of the answer's body, so it gets its own check; `search` went
    // to the transport as given.
    co_return fetchableAddress(*address, services);
}

QCoro::Task<std::optional<QByteArray>> downloadImage(HttpTransport& transport,
                                                     const OnlineServices& services,
                                                     std::string address, std::stop_token stop) {
    // Checked again here because callers pass plain text, which need not have come from
    // searchedAddress.
    auto url = fetchableAddress(address, services);
    if (!url) {
        co_return std::nullopt;
    }
    auto body =
        co_await get(transport, std::move(*url), kMaxImageBytes, services.lookupTimeout, stop);
    // The decision rests on the bytes received, not on a content type the server claims.
    if (!body || !isStorableDownloadedImage(
                     std::string_view(body->constData(), static_cast<size_t>(body->size())))) {
        co_return std::nullopt;
    }
    co_return body;
}

} // namespace vorrata::ArtworkHttp
