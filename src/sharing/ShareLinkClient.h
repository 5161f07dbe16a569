#pragma once

#include "net/HttpTransport.h"
#include "sharing/ShareRecords.h"

#include <QUrl>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace vorrata {

/**
 * The account service's share service: links for songs, albums and artists, catalogue search
 * and corrections, and what an add-link token stands for. Every operation is one request and
 * one reply read strictly. Failures are empty values; only the service's 429 to a POST is told
 * apart, as RateLimited. Nothing is logged or kept between calls. Use on the transport's thread.
 */
class ShareLinkClient {
public:
    /** The signed-in user's access token, or none. Never throws. */
    using TokenProvider = std::function<QCoro::Task<std::optional<std::string>>()>;

    /** The service refused with 429. */
    class RateLimited : public std::runtime_error {
    public:
        RateLimited() : std::runtime_error("rate limited") {}
    };

    struct Match {
        std::optional<ShareCandidate> candidate;
        std::optional<QUrl> url;
    };
    struct CatalogMatch {
        std::optional<CatalogCandidate> candidate;
        std::optional<QUrl> url;
    };

    static constexpr std::chrono::milliseconds kTimeout{60000};

    /** `base` is the account service's origin; `transport` outlives the client. */
    ShareLinkClient(HttpTransport& transport, QUrl base, TokenProvider tokens,
                    std::chrono::milliseconds timeout = kTimeout);

    QCoro::Task<std::vector<ShareCandidate>> search(std::string query, std::stop_token stop = {});
    QCoro::Task<std::vector<CatalogCandidate>> catalogSearch(ShareKind kind, std::string query,
                                                             std::stop_token stop = {});
    QCoro::Task<Match> match(std::string title, std::string artist,
                             std::optional<std::string> album, std::stop_token stop = {});
    QCoro::Task<CatalogMatch> catalogMatch(ShareKind kind, std::string title,
                                           std::optional<std::string> artist,
                                           std::optional<int64_t> trackCount,
                                           std::stop_token stop = {});
    QCoro::Task<std::optional<QUrl>> correct(std::string title, std::string artist,
                                             std::optional<std::string> album,
                                             ShareCandidate picked, std::stop_token stop = {});
    QCoro::Task<std::optional<QUrl>> catalogCorrect(ShareKind kind, std::string title,
                                                    std::optional<std::string> artist,
                                                    CatalogCandidate picked,
                                                    std::stop_token stop = {});
    QCoro::Task<std::optional<QUrl>> resolve(std::string appleUrl, std::stop_token stop = {});
    QCoro::Task<std::optional<QUrl>> createLink(std::string title, std::string artist,
                                                std::optional<std::string> album,
                                                std::stop_token stop = {});
    /** Never throw. */
    QCoro::Task<std::optional<ShareInfo>> info(std::string token, std::stop_token stop = {});
    QCoro::Task<std::optional<ShareInfo>> recordingInfo(std::string token,
                                                        std::stop_token stop = {});

    /** The reply bytes of a 2xx answer; none for any other failure. Throws RateLimited. */
    QCoro::Task<std::optional<QByteArray>> post(std::string path, nlohmann::json body,
                                                std::stop_token stop = {});
    /** The ShareInfo of a 2xx answer; none otherwise (429 included). Never throws. */
    QCoro::Task<std::optional<ShareInfo>> fetchInfo(std::string path, std::stop_token stop = {});

    /** The artwork address asking for `size` × `size` pixels; none when it is not a URL. */
    [[nodiscard]] static std::optional<QUrl> artworkURL(const std::string& address, int size);
    /** A link reply's "url": a non-empty string forming an absolute URL; none otherwise. */
    [[nodiscard]] static std::optional<QUrl> parseLinkReply(std::string_view bytes);
    /** The POST request `createLink` sends, built without sending it. */
    [[nodiscard]] static HttpRequest
    linkRequest(const QUrl& base, const std::optional<std::string>& token, const std::string& title,
                const std::string& artist, const std::optional<std::string>& album,
                std::chrono::milliseconds timeout = kTimeout);

    /** A URL text from the service as a URL: absolute and strictly valid, or none. */
    [[nodiscard]] static std::optional<QUrl> urlFromText(const std::string& text);

private:
    static HttpRequest postRequest(const QUrl& base, const std::string& path,
                                   const std::optional<std::string>& token,
                                   const nlohmann::json& body, std::chrono::milliseconds timeout);

    HttpTransport& mTransport;
    QUrl mBase;
    TokenProvider mTokens;
    std::chrono::milliseconds mTimeout;
};

} // namespace vorrata
