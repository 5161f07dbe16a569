/*
 * Builds match keys from song names and finds a song's outside addresses. previewURL and storeURL
 * each send one catalogue search through catalogueReply and hand the body to replyURL. That lets
 * bestResult choose an entry, then keeps the wanted field if it passes isOutsideAddress. A failure
 * along the way becomes an empty optional, which previewURL returns as it is and storeURL replaces
 * with the store's search page. The name rules serve both the keys and the album comparison in
 * bestResult.
 */
#include "sharing/WishlistLinks.h"

#include "base/BoundedJson.h"
#include "base/UnicodeText.h"
#include "net/QueryString.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <utility>
#include <variant>

namespace vorrata::WishlistLinks {

namespace {

// Matches lower-case text, since no case option is set; normalizedName lower-cases first. A match
// ends at the first closing parenthesis, and an unclosed "(feat" is left in place.
const QRegularExpression& featuring() {
    static const QRegularExpression pattern(QStringLiteral(R"(\(feat[^)]*\))"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& whiteRuns() {
    static const QRegularExpression pattern(QStringLiteral(R"(\s+)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Most names are plain ASCII with single spaces; they skip the pattern engine.
bool needsWhiteRunPass(std::string_view text) {
    // Starting with a character that is no blank keeps a single leading space from counting as a
    // run; the callers trim the ends.
    char previous = 'x';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up may belong to Unicode white space such as a no-break space, and the
        // control range holds tabs and line breaks. The pattern has to judge both.
        if (byte >= 0x80 || (byte < 0x20) || byte == 0x7F || (c == ' ' && previous == ' ')) {
            return true;
        }
        previous = c;
    }
    return false;
}

std::string collapseWhiteRuns(std::string lowered) {
    if (!needsWhiteRunPass(lowered)) {
        return lowered;
    }
    QString text = QString::fromStdString(lowered);
    text.replace(whiteRuns(), QStringLiteral(" "));
    return text.toStdString();
}

std::string queryText(std::string_view title, std::string_view artist) {
    std::string text(title);
    text += ' ';
    text += artist;
    return text;
}

bool hasAlbum(const std::optional<std::string>& album) {
    return album && !trimSpacesAndTabs(*album).empty();
}

} // namespace

// "Halo (feat. X)  Live" is lower-cased, has its parenthesis replaced by a blank, and ends as
// "halo live". The order counts: the pattern needs lower-case text, and the blank it leaves merges
// with its neighbours in the later collapse.
std::string normalizedName(std::string_view text) {
    std::string lowered = toLowerCase(text);
    // This cheap search spares most names the conversion to QString and back.
    if (lowered.find("(feat") != std::string::npos) {
        QString qtext = QString::fromStdString(lowered);
        qtext.replace(featuring(), QStringLiteral(" "));
        lowered = qtext.toStdString();
    }
    lowered = collapseWhiteRuns(std::move(lowered));
    return std::string(trimSpacesAndTabs(lowered));
}

// "Halo (feat. X)" and "Trio" give "halo|trio". Keys compare equal just when made by the same
// rules, so a change to normalizedName leaves keys made earlier unmatched.
std::string titleArtistKey(std::string_view title, std::string_view artist) {
    std::string key = normalizedName(title);
    key += '|';
    key += normalizedName(artist);
    return key;
}

// Unlike normalizedName, this keeps a "(feat...)" part, so two albums that differ in it stay
// different.
std::string normalizedAlbum(std::string_view text) {
    const std::string collapsed = collapseWhiteRuns(toLowerCase(text));
    return std::string(trimSpacesAndTabs(collapsed));
}

QUrl storeSearchURL(const OnlineServices& services, std::string_view title,
                    std::string_view artist) {
    return serviceUrl(services.storeWebBase, "/search", {{"term", queryText(title, artist)}});
}

QUrl artistPlatformSearchURL(const OnlineServices& services, std::string_view title,
                             std::string_view artist) {
    return serviceUrl(services.artistPlatformBase, "/search", {{"q", queryText(title, artist)}});
}

QUrl storeAppURL(const QUrl& url) {
    QByteArray text = url.toEncoded();
    // Works on the encoded bytes so that existing escapes are not encoded a second time. An
    // address that already has a "?" gets "&app=itunes", another gets "?app=itunes".
    text += text.contains('?') ? "&app=itunes" : "?app=itunes";
    QUrl added = QUrl::fromEncoded(text, QUrl::StrictMode);
    return added.isValid() ? added : url;
}

std::optional<std::string> largeArtworkURL(const std::optional<std::string>& url) {
    if (!url) {
        return std::nullopt;
    }
    static constexpr std::string_view small = "100x100bb";
    static constexpr std::string_view large = "600x600bb";
    std::string text = *url;
    // Text without the small size comes back unchanged.
    for (size_t at = text.find(small); at != std::string::npos;
         at = text.find(small, at + large.size())) {
        text.replace(at, small.size(), large);
    }
    return text;
}

bool isOutsideAddress(const QUrl& url, bool allowLoopbackHttp) {
    return url.isValid() && !url.host().isEmpty() && isAllowedAddress(url, allowLoopbackHttp);
}

QUrl catalogueSearchURL(const OnlineServices& services, std::string_view title,
                        std::string_view artist, const std::optional<std::string>& album) {
    return serviceUrl(services.albumSearchBase, "/search",
                      {{"term", queryText(title, artist)},
                       {"entity", "song"},
                       {"limit", hasAlbum(album) ? "10" : "1"}});
}

std::optional<std::string> bestResult(std::string_view body,
                                      const std::optional<std::string>& album) {
    const auto reply = parseJsonBounded(body);
    if (!reply.is_object()) {
        return std::nullopt;
    }
    const auto results = reply.find("results");
    if (results == reply.end() || !results->is_array() || results->empty()) {
        return std::nullopt;
    }
    // One entry that is not an object rejects the whole reply. The code below, and replyURL after
    // it, can therefore look up keys without checking the type again.
    for (const auto& result : *results) {
        if (!result.is_object()) {
            return std::nullopt;
        }
    }
    // An absent or blank album leaves this empty, which skips the comparison and goes straight to
    // the first result. A named album that matches nothing ends there too.
    const std::string wanted = album ? normalizedAlbum(*album) : std::string();
    if (!wanted.empty()) {
        for (const auto& result : *results) {
            const auto name = result.find("collectionName");
            if (name != result.end() && name->is_string() &&
                normalizedAlbum(name->get<std::string>()) == wanted) {
                // The replace handler substitutes invalid UTF-8; the default handler would throw
                // an exception here.
                return result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            }
        }
    }
    return results->front().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<QUrl> replyURL(std::string_view body, const std::optional<std::string>& album,
                             std::string_view key, bool allowLoopbackHttp) {
    const auto best = bestResult(body, album);
    if (!best) {
        return std::nullopt;
    }
    // Parses the text bestResult has just written, with exceptions turned off.
    const auto result = nlohmann::json::parse(*best, nullptr, false);
    const auto found = result.find(std::string(key));
    if (found == result.end() || !found->is_string()) {
        return std::nullopt;
    }
    // Strict mode makes a malformed address invalid instead of repairing it, and isOutsideAddress
    // then drops it.
    QUrl url(QString::fromStdString(found->get<std::string>()), QUrl::StrictMode);
    if (!isOutsideAddress(url, allowLoopbackHttp)) {
        return std::nullopt;
    }
    return url;
}

std::optional<QUrl> replyTrackViewURL(std::string_view body,
                                      const std::optional<std::string>& album,
                                      bool allowLoopbackHttp) {
    return replyURL(body, album, "trackViewUrl", allowLoopbackHttp);
}

std::optional<QUrl> replyPreviewURL(std::string_view body, const std::optional<std::string>& album,
                                    bool allowLoopbackHttp) {
    return replyURL(body, album, "previewUrl", allowLoopbackHttp);
}

namespace {

// Takes references that are read before the await, so the arguments must live until the task runs;
// both callers keep them in their own coroutine frames. A transport failure and a status outside
// 200 to 299 both give none.
QCoro::Task<std::optional<QByteArray>>
catalogueReply(HttpTransport& transport, const OnlineServices& services, const std::string& title,
               const std::string& artist, const std::optional<std::string>& album,
               std::chrono::milliseconds timeout) {
    HttpRequest request;
    request.url = catalogueSearchURL(services, title, artist, album);
    request.timeout = timeout;
    // A default stop token cannot be triggered, so the request's timeout is the limit set here.
    auto sending = transport.send(std::move(request), std::stop_token());
    HttpResult result = co_await std::move(sending);
    const auto* response = std::get_if<HttpResponse>(&result);
    if (!response || response->status < 200 || response->status > 299) {
        co_return std::nullopt;
    }
    co_return response->body;
}

} // namespace

QCoro::Task<std::optional<QUrl>> previewURL(HttpTransport& transport, OnlineServices services,
                                            std::string title, std::string artist,
                                            std::optional<std::string> album,
                                            std::chrono::milliseconds timeout) {
    auto asking = catalogueReply(transport, services, title, artist, album, timeout);
    const auto body = co_await std::move(asking);
    if (!body) {
        co_return std::nullopt;
    }
    // The view points into `body`, a local that outlives the call; the resulting QUrl does not
    // refer to it.
    co_return replyPreviewURL(std::string_view(body->constData(), size_t(body->size())), album,
                              services.allowLoopbackHttp);
}

QCoro::Task<QUrl> storeURL(HttpTransport& transport, OnlineServices services, std::string title,
                           std::string artist, std::optional<std::string> album,
                           std::chrono::milliseconds timeout) {
    auto asking = catalogueReply(transport, services, title, artist, album, timeout);
    const auto body = co_await std::move(asking);
    std::optional<QUrl> page;
    if (body) {
        page = replyTrackViewURL(std::string_view(body->constData(), size_t(body->size())), album,
                                 services.allowLoopbackHttp);
    }
    // Both the found page and the fallback search pass through storeAppURL. The fallback covers a
    // failed request, an unusable reply and a result without an acceptable address.
    co_return storeAppURL(page ? *page : storeSearchURL(services, title, artist));
}

} // namespace vorrata::WishlistLinks
