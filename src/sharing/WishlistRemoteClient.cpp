/*
 * Turns wishlist actions into HTTP requests to the account service and the replies into typed
 * results. Each of the three coroutines awaits the token before sending, hands an HttpRequest to
 * the transport and then waits for the reply. They differ in how failure reaches the caller: add
 * returns an outcome kind, remove says nothing, and search throws. The static helpers for bodies,
 * addresses and items use no member, so they work without a client. The coroutines read members
 * again after the token arrives, so the client has to outlive that wait.
 */
#include "sharing/WishlistRemoteClient.h"

#include "base/BoundedJson.h"
#include "net/OnlineServices.h"
#include "net/QueryString.h"
#include "sharing/WishlistLinks.h"
#include "sharing/WishlistSearch.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <utility>
#include <variant>

namespace vorrata {

namespace {

std::optional<int64_t> wholeNumber(const nlohmann::json& value) {
    // The unsigned test comes first because nlohmann's is_number_integer is also true for unsigned
    // values. Read there as int64_t, 9223372036854775808 would wrap to a negative number; here it
    // gives none.
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        if (number > uint64_t(std::numeric_limits<int64_t>::max())) {
            return std::nullopt;
        }
        return int64_t(number);
    }
    if (value.is_number_integer()) {
        return value.get<int64_t>();
    }
    if (value.is_number_float()) {
        // A whole number written with a fraction part ("5.0") reads; 2^63 and beyond do not.
        const double number = value.get<double>();
        // The upper bound uses >= because 2^63 is exact as a double while the largest int64_t is
        // not. -2^63 is in range and passes; 5.5 fails the trunc test. The checks must precede the
        // cast, since converting an out-of-range double to an integer is undefined.
        if (!std::isfinite(number) || std::trunc(number) != number ||
            number < -9223372036854775808.0 || number >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return int64_t(number);
    }
    return std::nullopt;
}

void addAuthorization(HttpRequest& request, const std::optional<std::string>& token) {
    if (token) {
        request.headers.append({"Authorization", "Bearer " + QByteArray::fromStdString(*token)});
    }
}

} // namespace

WishlistRemoteClient::WishlistRemoteClient(HttpTransport& transport, QUrl accountBase,
                                           TokenProvider tokenProvider)
    : mTransport(&transport), mBase(std::move(accountBase)),
      mTokenProvider(std::move(tokenProvider)) {}

QCoro::Task<std::optional<std::string>> WishlistRemoteClient::token() const {
    // Calling an empty std::function would throw bad_function_call, so a null provider is answered
    // before the call.
    if (!mTokenProvider) {
        co_return std::nullopt;
    }
    auto asking = mTokenProvider();
    auto token = co_await std::move(asking);
    // An empty token would only be refused; it counts as none.
    if (token && token->empty()) {
        token.reset();
    }
    co_return token;
}

std::optional<WishlistItem> WishlistRemoteClient::readItem(std::string_view body) {
    const auto item = parseJsonBounded(body);
    if (!item.is_object()) {
        return std::nullopt;
    }
    WishlistItem read;
    // The three readers copy a field out and return false to refuse the item, so the chain of ||
    // below stops at the first bad field and the partly filled `read` is dropped.
    const auto text = [&](const char* key, std::string& into) {
        const auto found = item.find(key);
        if (found == item.end() || !found->is_string()) {
            return false;
        }
        into = found->get<std::string>();
        return true;
    };
    // A missing key or a null returns true and leaves the target untouched; a value of another
    // type, such as 5, refuses the whole item.
    const auto optionalText = [&](const char* key, std::optional<std::string>& into) {
        const auto found = item.find(key);
        if (found == item.end() || found->is_null()) {
            return true;
        }
        if (!found->is_string()) {
            return false;
        }
        into = found->get<std::string>();
        return true;
    };
    const auto number = [&](const char* key, int64_t& into) {
        const auto found = item.find(key);
        if (found == item.end()) {
            return false;
        }
        const auto whole = wholeNumber(*found);
        if (!whole) {
            return false;
        }
        into = *whole;
        return true;
    };
    if (!text("id", read.id) || !text("source", read.source) || !text("title", read.title) ||
        !text("artist", read.artist) || !optionalText("album", read.album) ||
        !optionalText("artUrl", read.artUrl) || !number("addedAt", read.addedAt) ||
        !number("serverSeq", read.serverSeq)) {
        return std::nullopt;
    }
    return read;
}

QByteArray WishlistRemoteClient::addBody(const SongSearchResult& song) {
    // ordered_json keeps the keys in the order they are set here, where plain json would sort
    // them.
    nlohmann::ordered_json body;
    body["source"] = std::string(WishlistSearch::ownSource);
    body["title"] = song.title;
    body["artist"] = song.artist;
    if (song.album) {
        body["album"] = *song.album;
    }
    if (const auto art = WishlistLinks::largeArtworkURL(song.artworkUrl)) {
        body["artUrl"] = *art;
    }
    // By default dump throws on invalid UTF-8. The replace handler writes U+FFFD for the bad bytes
    // instead, so a song with a badly encoded title can still be sent.
    return QByteArray::fromStdString(
        body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<QUrl> WishlistRemoteClient::removeURL(const QUrl& accountBase, std::string_view id) {
    // "." and ".." would name the collection or its parent once the path is resolved.
    if (id.empty() || id == "." || id == "..") {
        return std::nullopt;
    }
    QUrl url = serviceUrl(accountBase, "/wishlist/" + percentEncode(id), {});
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

// Takes the song by value because the coroutine can suspend for the token before addBody reads it;
// a reference to the caller's object could dangle by then.
QCoro::Task<WishlistRemoteClient::AddOutcome> WishlistRemoteClient::add(SongSearchResult song) {
    auto asking = token();
    const auto bearer = co_await std::move(asking);
    if (!bearer) {
        co_return AddOutcome{AddOutcome::Kind::SignedOut, std::nullopt};
    }
    HttpRequest request;
    request.url = serviceUrl(mBase, "/wishlist", {});
    request.method = "POST";
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    addAuthorization(request, bearer);
    request.body = addBody(song);
    auto sending = mTransport->send(std::move(request), std::stop_token());
    const HttpResult result = co_await std::move(sending);
    const auto* response = std::get_if<HttpResponse>(&result);
    if (!response || response->status < 200 || response->status > 299) {
        co_return AddOutcome{AddOutcome::Kind::Failed, std::nullopt};
    }
    // The view points into `result`, which stays in the coroutine frame; readItem copies its
    // strings, so the item does not depend on the body afterwards.
    auto item =
        readItem(std::string_view(response->body.constData(), size_t(response->body.size())));
    // An unreadable 2xx reply is Failed too. The service may have stored the song by then, so
    // Failed does not prove that nothing was added.
    if (!item) {
        co_return AddOutcome{AddOutcome::Kind::Failed, std::nullopt};
    }
    co_return AddOutcome{AddOutcome::Kind::Added, std::move(item)};
}

QCoro::Task<> WishlistRemoteClient::remove(std::string id) {
    auto asking = token();
    const auto bearer = co_await std::move(asking);
    const auto url = removeURL(mBase, id);
    if (!bearer || !url) {
        co_return;
    }
    HttpRequest request;
    request.url = *url;
    request.method = "DELETE";
    addAuthorization(request, bearer);
    auto sending = mTransport->send(std::move(request), std::stop_token());
    // The result is dropped, so a refused DELETE and a completed one look the same to the caller;
    // the end of the task only tells that the attempt is over.
    co_await std::move(sending);
}

QCoro::Task<std::vector<SongSearchResult>> WishlistRemoteClient::search(std::string query) {
    HttpRequest request;
    request.url = serviceUrl(mBase, "/share/search", {});
    request.method = "POST";
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    auto asking = token();
    const auto bearer = co_await std::move(asking);
    // Unlike add, search goes on without a token: addAuthorization then adds no header and the
    // request is sent all the same.
    addAuthorization(request, bearer);
    nlohmann::json body;
    body["query"] = std::move(query);
    request.body = QByteArray::fromStdString(
        body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    auto sending = mTransport->send(std::move(request), std::stop_token());
    const HttpResult result = co_await std::move(sending);
    const auto* response = std::get_if<HttpResponse>(&result);
    if (!response) {
        throw SearchError(SearchError::Kind::Failed);
    }
    // 429 lies outside 200 to 299, so this test has to come before the range check, or Busy would
    // be reported as Failed.
    if (response->status == 429) {
        throw SearchError(SearchError::Kind::Busy);
    }
    if (response->status < 200 || response->status > 299) {
        throw SearchError(SearchError::Kind::Failed);
    }
    auto results = WishlistSearch::decodeResults(
        std::string_view(response->body.constData(), size_t(response->body.size())));
    // An empty "results" array decodes to an empty list and is returned as such; only a body that
    // cannot be decoded throws here.
    if (!results) {
        throw SearchError(SearchError::Kind::Failed);
    }
    co_return std::move(*results);
}

} // namespace vorrata
