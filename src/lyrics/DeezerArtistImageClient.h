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
 * Artist photos from the artist search: the large picture of the matching artist with the most
 * fans, never a placeholder. Stateless; every failure gives an absent value and nothing is
 * logged. The asynchronous calls run on the transport's thread, one request after the other.
 */
namespace DeezerArtistImageClient {

/** The number of artists a search asks for. */
inline constexpr int kSearchLimit = 10;

/** base + "/search/artist?q=<name>&limit=10", the name verbatim and percent-encoded. */
[[nodiscard]] std::optional<QUrl> searchURL(const QUrl& base, std::string_view artistName);

/**
 * Whether a picture address is the service's stand-in for an artist without a photo: it holds
 * the digest of empty input, or an empty image-hash segment ("/images/artist//").
 */
[[nodiscard]] bool isPlaceholder(std::string_view address);

/**
 * The chosen picture address: per entry of "data", "picture_xl" else "picture_big", whichever is
 * first not a placeholder; among those, the entry with strictly the most fans ("nb_fan", absent
 * counting 0), the earliest winning a tie. Absent when the body is not a JSON object with a
 * "data" array, a listed field has the wrong type (a fractional "nb_fan" included), or no entry
 * has a usable picture.
 */
[[nodiscard]] std::optional<std::string> bestImageURL(std::string_view body);

/** The search's chosen picture, when it is an address the lookups may fetch. */
QCoro::Task<std::optional<QUrl>> imageURL(HttpTransport& transport, OnlineServices services,
                                          std::string artistName, std::stop_token stop);

/** The picture at `address` (see ArtworkHttp::downloadImage). */
QCoro::Task<std::optional<QByteArray>> download(HttpTransport& transport, OnlineServices services,
                                                std::string address, std::stop_token stop);

/** imageURL followed by download of the address found. */
QCoro::Task<std::optional<QByteArray>> fetchImage(HttpTransport& transport, OnlineServices services,
                                                  std::string artistName, std::stop_token stop);

} // namespace DeezerArtistImageClient
} // namespace vorrata
