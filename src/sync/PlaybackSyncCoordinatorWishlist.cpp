/*
 * Polls the account's wishlist over HTTP and hands the rows to applyWishlist. runWishlistPoll
 * pulls, applies, sleeps and then reads wishlist_cursor, which the next pull sends as its since
 * value. pullWishlist gets a token, sends the request and has the reply decoded off the GUI
 * thread; a pull that fails gives no list, and the poll simply goes on. The life token is tested
 * after waits, since the coordinator can go away during one.
 */
#include "net/HttpTransport.h"
#include "base/BoundedJson.h"
#include "base/Log.h"
#include "net/OnlineServices.h"
#include "sync/LoopSleep.h"
#include "sync/PlaybackSyncCoordinator.h"
#include "sync/SyncRecords.h"

#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace vorrata {

namespace {

constexpr std::string_view kComponent = "PlaybackSyncCoordinator";

// The socket's own limit on one message.
constexpr int64_t kMaxWishlistBody = 16 * 1024 * 1024;

// The account service's wishlist address for the relay base; none unless the bearer token may
// travel there (https, or plain http to a loopback address when allowed).
std::optional<QUrl> wishlistUrl(const QString& base, int64_t since, bool allowLoopbackHttp) {
    // The relay base may be a WebSocket address: wss becomes https and ws becomes http, while
    // other schemes stay. A base path of /v1 and since 42 end as /v1/wishlist?since=42.
    QUrl url(base);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("wss")) {
        url.setScheme(QStringLiteral("https"));
    } else if (scheme == QLatin1String("ws")) {
        url.setScheme(QStringLiteral("http"));
    } else {
        url.setScheme(scheme);
    }
    url.setPath(url.path() + QStringLiteral("/wishlist"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("since"), QString::number(since));
    // Replaces a query the base address may carry.
    url.setQuery(query);
    // Checked on the finished address, so the rule judges the http or https form that is really
    // requested.
    if (!url.isValid() || url.host().isEmpty() || !isAllowedAddress(url, allowLoopbackHttp)) {
        return std::nullopt;
    }
    return url;
}

// Throws on a bad reply; the exception crosses from the worker to pullWishlist, which logs it.
std::vector<WishlistEntry> decodeWishlist(const QByteArray& body) {
    const auto json = parseJsonBounded(std::string_view(body.constData(), body.size()));
    if (json.is_discarded()) {
        throw std::runtime_error("the wishlist is not JSON, or is too deep or too large");
    }
    if (!json.is_array()) {
        throw std::runtime_error("the wishlist is not a list");
    }
    std::vector<WishlistEntry> items;
    items.reserve(json.size());
    for (const auto& element : json) {
        // One bad element fails the whole reply.
        items.push_back(wishlistEntryFromJson(element));
    }
    return items;
}

} // namespace

// No value means the pull failed or could not be made; an empty list means that the service
// answered with no rows.
QCoro::Task<std::optional<std::vector<WishlistEntry>>>
PlaybackSyncCoordinator::pullWishlist(int64_t since) {
    const auto self = mLife.token();
    if (mSettings.http == nullptr) {
        co_return std::nullopt;
    }
    auto asking = mTokenProvider();
    std::optional<std::string> token;
    try {
        token = co_await std::move(asking);
    } catch (...) {
        // Pulled like a signed-out account's: nothing changes until the next poll.
        logCaught(kComponent, "asking for an access token for the wishlist failed");
    }
    if (!self || !token) {
        co_return std::nullopt;
    }
    const auto url = wishlistUrl(mSettings.baseUrl, since, mSettings.allowLoopbackWs);
    if (!url) {
        co_return std::nullopt;
    }
    HttpRequest request;
    request.url = *url;
    QByteArray authorization("Bearer ");
    authorization.append(token->data(), static_cast<qsizetype>(token->size()));
    request.headers.append(qMakePair(QByteArray("Authorization"), authorization));
    request.timeout = mSettings.wishlistPullTimeout;
    request.maxBodyBytes = kMaxWishlistBody;
    auto sending = mSettings.http->send(std::move(request),
                                        mLoopStop ? mLoopStop->get_token() : std::stop_token());
    const HttpResult result = co_await std::move(sending);
    if (!self) {
        co_return std::nullopt;
    }
    const auto* response = std::get_if<HttpResponse>(&result);
    if (response == nullptr || response->status < 200 || response->status > 299) {
        co_return std::nullopt;
    }
    // A large reply is decoded off the GUI thread.
    auto decoding = mDb.call([body = response->body] { return decodeWishlist(body); });
    try {
        // The wait stays inside the try, so a decoding failure is caught here and does not reach
        // the poll. No member is used after it, so self needs no further test.
        co_return co_await std::move(decoding);
    } catch (...) {
        logCaught(kComponent, "the wishlist reply cannot be read");
        co_return std::nullopt;
    }
}

QCoro::Task<void> PlaybackSyncCoordinator::runWishlistPoll(std::stop_token stop) {
    const auto self = mLife.token();
    ++mLoopsRunning;
    const auto interval = mSettings.wishlistPollInterval;
    // The first pull after a start asks for the whole list.
    int64_t since = 0;
    while (!stop.stop_requested()) {
        // Remembered before the pull: if mAccount changes meanwhile, the reply was asked for under
        // the earlier account and is dropped at the check below.
        const uint64_t account = mAccount;
        auto pulling = pullWishlist(since);
        auto items = co_await std::move(pulling);
        if (!self) {
            co_return;
        }
        if (stop.stop_requested()) {
            break;
        }
        if (items && !items->empty() && account == mAccount) {
            auto applying = applyWishlist(std::move(*items));
            co_await std::move(applying);
            if (!self) {
                co_return;
            }
        }
        auto waiting = sleepFor(mClock, interval, this, stop);
        co_await std::move(waiting);
        if (!self) {
            co_return;
        }
        if (stop.stop_requested()) {
            break;
        }
        // Read after the sleep, so rows that arrived over the socket meanwhile count:
        // applyWishlist and removeWishlistItem move the same cursor.
        auto reading = cursorValue("wishlist_cursor");
        since = co_await std::move(reading);
        if (!self) {
            co_return;
        }
    }
    loopEnded();
}

} // namespace vorrata
