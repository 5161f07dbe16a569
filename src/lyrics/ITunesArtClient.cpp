/*
 * Finds an album cover by searching for artist and album together, then downloading the artwork of
 * the first result that has any. bestArtworkURL is handed to ArtworkHttp::searchedAddress to pick
 * the address from the search body, and it rewrites the size in that address before it is
 * returned. The functions share no state. The transport is held by reference across both requests,
 * so it must outlive the task.
 */
#include "lyrics/ITunesArtClient.h"

#include "lyrics/ArtworkHttp.h"

#include "base/BoundedJson.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace vorrata::ITunesArtClient {

namespace {

constexpr std::string_view kSizeMarker = "100x100bb";

} // namespace

std::optional<QUrl> searchURL(const QUrl& base, std::string_view artist, std::string_view album,
                              int limit) {
    if (!base.isValid() || base.isRelative()) {
        return std::nullopt;
    }
    // Both names form one search term: "Abba" and "Gold" are sent as "Abba Gold".
    std::string term(artist);
    term += ' ';
    term += album;
    QUrl url = serviceUrl(base, "/search",
                          {{"term", term}, {"entity", "album"}, {"limit", std::to_string(limit)}});
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

std::string resized(std::string address, int size) {
    const std::string replacement = std::to_string(size) + "x" + std::to_string(size) + "bb";
    // The search resumes behind the inserted text. With size 100 the replacement equals the
    // marker, so starting again at the same place would never end. With size 600, "100x100bb.jpg"
    // becomes "600x600bb.jpg".
    for (size_t at = address.find(kSizeMarker); at != std::string::npos;
         at = address.find(kSizeMarker, at + replacement.size())) {
        address.replace(at, kSizeMarker.size(), replacement);
    }
    return address;
}

std::optional<std::string> bestArtworkURL(std::string_view body) {
    // A search answer from outside builds no more tree than its size warrants.
    const auto json = parseJsonBounded(body);
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto results = json.find("results");
    if (results == json.end() || !results->is_array()) {
        return std::nullopt;
    }
    // Every result is checked first: one of the wrong shape makes the whole answer unusable,
    // wherever it stands.
    std::optional<std::string> first;
    for (const auto& result : *results) {
        if (!result.is_object()) {
            return std::nullopt;
        }
        const auto artwork = result.find("artworkUrl100");
        if (artwork == result.end() || artwork->is_null()) {
            continue;
        }
        if (!artwork->is_string()) {
            return std::nullopt;
        }
        // Only a missing or null address lets a later result win. Once one is kept, the loop runs
        // on just to check the rest.
        if (!first) {
            first = artwork->get<std::string>();
        }
    }
    if (!first) {
        return std::nullopt;
    }
    return resized(std::move(*first), kArtworkSize);
}

QCoro::Task<std::optional<QUrl>> artworkURL(HttpTransport& transport, OnlineServices services,
                                            std::string artist, std::string album,
                                            std::stop_token stop) {
    // An absent search address is not tested here but passed on as it is.
    auto search = searchURL(services.albumSearchBase, artist, album, kSearchLimit);
    auto found = ArtworkHttp::searchedAddress(transport, std::move(search), &bestArtworkURL,
                                              services, std::move(stop));
    co_return co_await std::move(found);
}

QCoro::Task<std::optional<QByteArray>> fetchAlbumArt(HttpTransport& transport,
                                                     OnlineServices services, std::string artist,
                                                     std::string album, std::stop_token stop) {
    // The stop token is copied, not moved, because the download below needs it as well.
    const auto url =
        co_await artworkURL(transport, services, std::move(artist), std::move(album), stop);
    if (!url) {
        co_return std::nullopt;
    }
    co_return co_await ArtworkHttp::downloadImage(
        transport, services, url->toString(QUrl::FullyEncoded).toStdString(), stop);
}

} // namespace vorrata::ITunesArtClient
