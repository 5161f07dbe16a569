#pragma once

#include "net/HttpTransport.h"
#include "net/OnlineServices.h"

#include <QByteArray>
#include <QUrl>

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * Album art from the music catalogue's search: the first result with an artwork address, asked
 * for at 600x600. Stateless; every failure gives an absent value and nothing is logged. The
 * asynchronous calls run on the transport's thread, one request after the other.
 */
namespace ITunesArtClient {

/** The size every lookup asks for. */
inline constexpr int kArtworkSize = 600;
/** The number of results a lookup asks for. */
inline constexpr int kSearchLimit = 5;

/**
 * base + "/search?term=<artist> <album>&entity=album&limit=<limit>", the names verbatim and
 * percent-encoded. Absent when the base is not a valid absolute address.
 */
[[nodiscard]] std::optional<QUrl> searchURL(const QUrl& base, std::string_view artist,
                                            std::string_view album, int limit);

/** `address` with every "100x100bb" (exact case) replaced by "<size>x<size>bb". */
[[nodiscard]] std::string resized(std::string address, int size);

/**
 * The first "artworkUrl100" of "results", resized to 600. Absent when the body is not a JSON
 * object with a "results" array, a listed field has the wrong type, or no result has one.
 */
[[nodiscard]] std::optional<std::string> bestArtworkURL(std::string_view body);

/** The search's 600x600 artwork address, when it is one the lookups may fetch. */
QCoro::Task<std::optional<QUrl>> artworkURL(HttpTransport& transport, OnlineServices services,
                                            std::string artist, std::string album,
                                            std::stop_token stop);

/**
 * The artwork's bytes, unchanged, when they are a picture that may be stored
 * (isStorableDownloadedImage); nothing is downloaded when the search fails.
 */
QCoro::Task<std::optional<QByteArray>> fetchAlbumArt(HttpTransport& transport,
                                                     OnlineServices services, std::string artist,
                                                     std::string album, std::stop_token stop);

} // namespace ITunesArtClient
} // namespace vorrata
