/*
 * Talks to the share service over HTTP: each public coroutine builds a JSON body or a path, sends
 * it through post or fetchInfo, and reads the reply into a link, a match, a list or share details.
 * Both helpers ask the token provider, when there is one, before each request they send. Failures
 * of transport, status or content come back as empty results, so callers cannot tell them apart.
 * The one exception is status 429 on a post, which throws RateLimited through the awaiting
 * coroutine to its caller.
 */
#include "sharing/ShareLinkClient.h"

#include <utility>

namespace vorrata {

namespace {

using nlohmann::json;

// The paths added to this text start with a slash, so the base must not end in one: a base ending
// in "/api/" plus "/share/link" gives "/api/share/link", without a double slash.
std::string baseText(const QUrl& base) {
    std::string text = base.toString(QUrl::FullyEncoded).toStdString();
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

// An absent value and an empty one are sent alike, by leaving the key out, so the service is never
// given an empty album or artist through here.
void putWhenNotEmpty(json& body, const char* key, const std::optional<std::string>& value) {
    if (value && !value->empty()) {
        body[key] = *value;
    }
}

// The error handler matters: with the library's default one, dump throws on such bytes and the
// request would never be built.
QByteArray serialised(const json& body) {
    // Names from the library may hold bytes that are not UTF-8; they go out replaced.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, json::error_handler_t::replace));
}

json songBody(const std::string& title, const std::string& artist,
              const std::optional<std::string>& album) {
    json body = json::object();
    body["title"] = title;
    body["artist"] = artist;
    putWhenNotEmpty(body, "album", album);
    return body;
}

/** The "url" member of a match reply; none when missing, not a string or not a URL. */
std::optional<QUrl> matchUrl(const json& reply) {
    const auto found = reply.find("url");
    if (found == reply.end() || !found->is_string()) {
        return std::nullopt;
    }
    return ShareLinkClient::urlFromText(found->get<std::string>());
}

} // namespace

ShareLinkClient::ShareLinkClient(HttpTransport& transport, QUrl base, TokenProvider tokens,
                                 std::chrono::milliseconds timeout)
    : mTransport(transport), mBase(std::move(base)), mTokens(std::move(tokens)), mTimeout(timeout) {
}

// The one gate for addresses that come in as text, from replies and for artwork alike. Strict mode
// refuses malformed text instead of mending it, and a relative address such as "song/1" is refused
// because it has no scheme to open it by.
std::optional<QUrl> ShareLinkClient::urlFromText(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        return std::nullopt;
    }
    return url;
}

std::optional<QUrl> ShareLinkClient::artworkURL(const std::string& address, int size) {
    return urlFromText(ShareWire::resizedArtwork(address, size));
}

// A reply that is no object, has no "url" string, or holds one that urlFromText refuses gives none
// in each case.
std::optional<QUrl> ShareLinkClient::parseLinkReply(std::string_view bytes) {
    const json reply = ShareWire::parse(bytes);
    if (!reply.is_object()) {
        return std::nullopt;
    }
    const auto found = reply.find("url");
    if (found == reply.end() || !found->is_string()) {
        return std::nullopt;
    }
    return urlFromText(found->get<std::string>());
}

// Builds the request without sending it. The path must begin with a slash, since baseText strips
// those at the end of the base.
HttpRequest ShareLinkClient::postRequest(const QUrl& base, const std::string& path,
                                         const std::optional<std::string>& token, const json& body,
                                         std::chrono::milliseconds timeout) {
    HttpRequest request;
    request.url = QUrl(QString::fromStdString(baseText(base) + path), QUrl::StrictMode);
    request.method = "POST";
    request.timeout = timeout;
    // Only an absent token leaves the header out; a token that is present but empty still sends
    // "Bearer " with nothing after it.
    if (token) {
        request.headers.append(
            {QByteArray("Authorization"), QByteArray("Bearer ").append(token->c_str())});
    }
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    request.body = serialised(body);
    return request;
}

// Gives the same path and body as createLink, with the token handed in rather than asked for. A
// change to either of them has to be made in both.
HttpRequest ShareLinkClient::linkRequest(const QUrl& base, const std::optional<std::string>& token,
                                         const std::string& title, const std::string& artist,
                                         const std::optional<std::string>& album,
                                         std::chrono::milliseconds timeout) {
    return postRequest(base, "/share/link", token, songBody(title, artist, album), timeout);
}

// The path and body are taken by value because the coroutine outlives the call that starts it:
// they must stay alive in its own frame across the awaits. Gives the body of a 2xx reply, which
// may be empty, and none for a transport failure or another status, 429 aside.
QCoro::Task<std::optional<QByteArray>> ShareLinkClient::post(std::string path, json body,
                                                             std::stop_token stop) {
    std::optional<std::string> token;
    if (mTokens) {
        auto asking = mTokens();
        token = co_await std::move(asking);
    }
    // The stop token reaches only the transport, so a stop asked for while the access token is
    // being fetched takes no effect before this point.
    auto sending = mTransport.send(postRequest(mBase, path, token, body, mTimeout), stop);
    const HttpResult result = co_await std::move(sending);
    const auto* response = std::get_if<HttpResponse>(&result);
    if (!response) {
        co_return std::nullopt;
    }
    // Must come before the range check below, which would turn 429 into a plain none and hide from
    // the caller that it should slow down.
    if (response->status == 429) {
        throw RateLimited();
    }
    if (response->status < 200 || response->status > 299) {
        co_return std::nullopt;
    }
    co_return response->body;
}

// Fetches share details for a path that ends in a token from outside, so the address is checked
// before anything is sent.
QCoro::Task<std::optional<ShareInfo>> ShareLinkClient::fetchInfo(std::string path,
                                                                 std::stop_token stop) {
    const std::string text = baseText(mBase) + path;
    // The parsed address is compared with the text it came from. A token "ab?x" shows up as a
    // query, "ab#x" as a fragment, and an "é" would be written back as "%C3%A9", which no longer
    // equals the text.
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    // A token that would change the address (a query, a fragment, a re-encoded character)
    // cannot stand in it: nothing is sent.
    if (!url.isValid() || url.isRelative() || url.hasQuery() || url.hasFragment() ||
        url.toString(QUrl::FullyEncoded).toStdString() != text) {
        co_return std::nullopt;
    }
    HttpRequest request;
    request.url = url;
    request.timeout = mTimeout;
    // Asked for only after the address has passed, so a refused one costs no token request.
    if (mTokens) {
        auto asking = mTokens();
        const std::optional<std::string> token = co_await std::move(asking);
        if (token) {
            request.headers.append(
                {QByteArray("Authorization"), QByteArray("Bearer ").append(token->c_str())});
        }
    }
    auto sending = mTransport.send(std::move(request), stop);
    const HttpResult result = co_await std::move(sending);
    const auto* response = std::get_if<HttpResponse>(&result);
    // Unlike in post, a 429 is a plain none here and throws nothing.
    if (!response || response->status < 200 || response->status > 299) {
        co_return std::nullopt;
    }
    co_return ShareWire::readInfo(
        ShareWire::parse(std::string_view(response->body.constData(), response->body.size())));
}

namespace {

// No bytes become a JSON null, which fails the is_object test in match and catalogMatch, so a
// failed post and a reply of the wrong shape end the same way.
json replyOf(const std::optional<QByteArray>& bytes) {
    if (!bytes) {
        return json();
    }
    return ShareWire::parse(std::string_view(bytes->constData(), bytes->size()));
}

// Keeps a failed post apart from the parser: no bytes means no link, and only real bytes are read.
std::optional<QUrl> linkOf(const std::optional<QByteArray>& bytes) {
    if (!bytes) {
        return std::nullopt;
    }
    return ShareLinkClient::parseLinkReply(std::string_view(bytes->constData(), bytes->size()));
}

} // namespace

// An empty list may mean no hits, a failed request or an unreadable reply; only RateLimited tells
// the caller more.
QCoro::Task<std::vector<ShareCandidate>> ShareLinkClient::search(std::string query,
                                                                 std::stop_token stop) {
    json body = json::object();
    body["query"] = query;
    auto posting = post("/share/search", std::move(body), stop);
    const auto bytes = co_await std::move(posting);
    co_return ShareWire::readSearch(replyOf(bytes)).value_or(std::vector<ShareCandidate>{});
}

// The kind travels as the text shareKindName gives, so a change to those names changes what the
// service receives. Failures end in an empty list, as in search.
QCoro::Task<std::vector<CatalogCandidate>>
ShareLinkClient::catalogSearch(ShareKind kind, std::string query, std::stop_token stop) {
    json body = json::object();
    body["kind"] = std::string(shareKindName(kind));
    body["query"] = query;
    auto posting = post("/share/catalog/search", std::move(body), stop);
    const auto bytes = co_await std::move(posting);
    co_return ShareWire::readCatalogSearch(replyOf(bytes))
        .value_or(std::vector<CatalogCandidate>{});
}

// The candidate and the link are independent: a reply may hold either, both or neither. A part of
// the wrong shape empties the whole result, while a missing or null part only leaves its own field
// unset.
QCoro::Task<ShareLinkClient::Match> ShareLinkClient::match(std::string title, std::string artist,
                                                           std::optional<std::string> album,
                                                           std::stop_token stop) {
    auto posting = post("/share/match", songBody(title, artist, album), stop);
    const json reply = replyOf(co_await std::move(posting));
    if (!reply.is_object()) {
        co_return Match{};
    }
    // A candidate that does not read makes the whole reply unreadable.
    const auto found = reply.find("candidate");
    Match match;
    if (found != reply.end() && !found->is_null()) {
        match.candidate = ShareWire::readCandidate(*found);
        if (!match.candidate) {
            co_return Match{};
        }
    }
    const auto url = reply.find("url");
    // A "url" of the wrong type, such as the number 5, also throws away the candidate read above.
    // A string that is no absolute URL passes here and only leaves the link unset.
    if (url != reply.end() && !url->is_null() && !url->is_string()) {
        co_return Match{};
    }
    match.url = matchUrl(reply);
    co_return match;
}

// Reads its reply by the same rules as match, but with a catalog candidate, so a change to how one
// treats missing, null or malformed parts belongs in the other too.
QCoro::Task<ShareLinkClient::CatalogMatch>
ShareLinkClient::catalogMatch(ShareKind kind, std::string title, std::optional<std::string> artist,
                              std::optional<int64_t> trackCount, std::stop_token stop) {
    json body = json::object();
    body["kind"] = std::string(shareKindName(kind));
    body["title"] = title;
    putWhenNotEmpty(body, "artist", artist);
    // Tested for presence, not for value: a count of 0 is sent as 0.
    if (trackCount) {
        body["trackCount"] = *trackCount;
    }
    auto posting = post("/share/catalog/match", std::move(body), stop);
    const json reply = replyOf(co_await std::move(posting));
    if (!reply.is_object()) {
        co_return CatalogMatch{};
    }
    const auto found = reply.find("candidate");
    CatalogMatch match;
    if (found != reply.end() && !found->is_null()) {
        match.candidate = ShareWire::readCatalogCandidate(*found);
        // A candidate was named but could not be read, so the link beside it is not used either.
        if (!match.candidate) {
            co_return CatalogMatch{};
        }
    }
    const auto url = reply.find("url");
    if (url != reply.end() && !url->is_null() && !url->is_string()) {
        co_return CatalogMatch{};
    }
    match.url = matchUrl(reply);
    co_return match;
}

// Sends the song together with the candidate picked for it, in the form ShareWire::write gives. Of
// the reply only the link is read; none covers a failed request as well as a reply without a
// usable link.
QCoro::Task<std::optional<QUrl>> ShareLinkClient::correct(std::string title, std::string artist,
                                                          std::optional<std::string> album,
                                                          ShareCandidate picked,
                                                          std::stop_token stop) {
    json body = songBody(title, artist, album);
    body["candidate"] = ShareWire::write(picked);
    auto posting = post("/share/correct", std::move(body), stop);
    co_return linkOf(co_await std::move(posting));
}

// The catalog counterpart of correct: the kind takes its place beside the title, and the artist is
// left out when absent or empty.
QCoro::Task<std::optional<QUrl>> ShareLinkClient::catalogCorrect(ShareKind kind, std::string title,
                                                                 std::optional<std::string> artist,
                                                                 CatalogCandidate picked,
                                                                 std::stop_token stop) {
    json body = json::object();
    body["kind"] = std::string(shareKindName(kind));
    body["title"] = title;
    putWhenNotEmpty(body, "artist", artist);
    body["candidate"] = ShareWire::write(picked);
    auto posting = post("/share/catalog/correct", std::move(body), stop);
    co_return linkOf(co_await std::move(posting));
}

// The address goes out as it was given, without a check by urlFromText; only the link that comes
// back is checked.
QCoro::Task<std::optional<QUrl>> ShareLinkClient::resolve(std::string appleUrl,
                                                          std::stop_token stop) {
    json body = json::object();
    body["appleUrl"] = appleUrl;
    auto posting = post("/share/resolve", std::move(body), stop);
    co_return linkOf(co_await std::move(posting));
}

// Sends the song without a candidate, unlike correct, and reads the reply in the same way.
QCoro::Task<std::optional<QUrl>> ShareLinkClient::createLink(std::string title, std::string artist,
                                                             std::optional<std::string> album,
                                                             std::stop_token stop) {
    auto posting = post("/share/link", songBody(title, artist, album), stop);
    co_return linkOf(co_await std::move(posting));
}

// The token is put into the path unescaped and relies on fetchInfo to refuse one that would alter
// the address.
QCoro::Task<std::optional<ShareInfo>> ShareLinkClient::info(std::string token,
                                                            std::stop_token stop) {
    auto fetching = fetchInfo("/share/info/" + token, stop);
    co_return co_await std::move(fetching);
}

// Differs from info only in the "r/" segment before the token; the checks and the reading of the
// reply are shared.
QCoro::Task<std::optional<ShareInfo>> ShareLinkClient::recordingInfo(std::string token,
                                                                     std::stop_token stop) {
    auto fetching = fetchInfo("/share/info/r/" + token, stop);
    co_return co_await std::move(fetching);
}

} // namespace vorrata
