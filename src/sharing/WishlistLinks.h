#pragma once

#include "net/HttpTransport.h"
#include "net/OnlineServices.h"

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

/*
 * The name rules behind the wishlist's match keys and the outside links of a wished song: the
 * store's web search, the artist platform's search page and two catalogue look-ups that find a
 * song's preview clip and store page. Pure but for the two look-ups.
 */
namespace vorrata::WishlistLinks {

/**
 * A title or artist as a match key: lower-cased, every "(feat...)" made a blank, runs of white
 * space made one space, spaces and tabs trimmed.
 */
[[nodiscard]] std::string normalizedName(std::string_view text);

/** The normalized title, "|", the normalized artist. */
[[nodiscard]] std::string titleArtistKey(std::string_view title, std::string_view artist);

/** Lower-cased, runs of white space made one space, spaces and tabs trimmed. */
[[nodiscard]] std::string normalizedAlbum(std::string_view text);

/**
 * The store's web search for "title artist". The text travels as one query value with only
 * the unreserved characters left as they are, so no title adds or splits a parameter.
 */
[[nodiscard]] QUrl storeSearchURL(const OnlineServices& services, std::string_view title,
                                  std::string_view artist);

/** The artist platform's search page for "title artist", encoded as storeSearchURL's. */
[[nodiscard]] QUrl artistPlatformSearchURL(const OnlineServices& services, std::string_view title,
                                           std::string_view artist);

/** `url` with "app=itunes" added to its query; unchanged when the result would not parse. */
[[nodiscard]] QUrl storeAppURL(const QUrl& url);

/** Every "100x100bb" of the text made "600x600bb"; absent stays absent. */
[[nodiscard]] std::optional<std::string> largeArtworkURL(const std::optional<std::string>& url);

/**
 * Whether an outside address may be opened, fetched or played: http or https with a host
 * (plain http only to loopback when `allowLoopbackHttp`). Anything else counts as absent.
 */
[[nodiscard]] bool isOutsideAddress(const QUrl& url, bool allowLoopbackHttp);

/**
 * The catalogue search for a song: "term" the title and artist as one value, entity song,
 * limit 10 with a non-blank album and 1 without.
 */
[[nodiscard]] QUrl catalogueSearchURL(const OnlineServices& services, std::string_view title,
                                      std::string_view artist,
                                      const std::optional<std::string>& album);

/**
 * The JSON text of the result a catalogue reply offers: with a non-blank album, the first
 * whose "collectionName" normalizes to the same; otherwise, or when none does, the first.
 * None when the body is not {"results": [objects]} or the array is empty.
 */
[[nodiscard]] std::optional<std::string> bestResult(std::string_view body,
                                                    const std::optional<std::string>& album);

/**
 * The address under `key` of bestResult: a string that is an outside address (see
 * isOutsideAddress); none otherwise.
 */
[[nodiscard]] std::optional<QUrl> replyURL(std::string_view body,
                                           const std::optional<std::string>& album,
                                           std::string_view key, bool allowLoopbackHttp);
[[nodiscard]] std::optional<QUrl> replyTrackViewURL(std::string_view body,
                                                    const std::optional<std::string>& album,
                                                    bool allowLoopbackHttp);
[[nodiscard]] std::optional<QUrl> replyPreviewURL(std::string_view body,
                                                  const std::optional<std::string>& album,
                                                  bool allowLoopbackHttp);

/**
 * The preview clip's address from one catalogue search that may take `timeout`; none on any
 * failure. Call on the transport's thread.
 */
QCoro::Task<std::optional<QUrl>>
previewURL(HttpTransport& transport, OnlineServices services, std::string title, std::string artist,
           std::optional<std::string> album,
           std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

/**
 * The song's store page, or the store's web search when the catalogue does not answer with
 * one within `timeout`; always with "app=itunes". Never fails. Call on the transport's thread.
 */
QCoro::Task<QUrl> storeURL(HttpTransport& transport, OnlineServices services, std::string title,
                           std::string artist, std::optional<std::string> album,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

} // namespace vorrata::WishlistLinks
