#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorrata {

/** The twelve routes, in table order. */
enum class Route {
    Ping,
    Pair,
    Register,
    Edits,
    Manifest,
    Catalog,
    Music,
    AlbumArt,
    Lyrics,
    ArtistImage,
    PlaylistImage,
    PlaylistCoverBg,
};

/** How many routes there are: tables indexed by route take their size from it. */
inline constexpr size_t kRouteCount = static_cast<size_t>(Route::PlaylistCoverBg) + 1;

/** Which device a route's key must belong to. */
enum class KeyDevice {
    /** No key check at all (ping, pair). */
    NoCheck,
    /** Any device's key with "sync". */
    AnyDevice,
    /** The device named by the path parameter. */
    PathParameter,
    /** The device named by the query's "deviceId", when given. */
    QueryParameter,
    /** The device named by the body (register). */
    Body,
};

/** What a request line matched, before anything is decoded. */
struct RouteMatch {
    Route route;
    /** The path parameter as sent (still percent-encoded); empty for routes without one. */
    std::string_view rawParameter;
    /** The query as sent, without "?"; empty when there is none. */
    std::string_view rawQuery;
};

/**
 * The route table: exact segments, case-sensitive, one method per route and no HEAD. Pure;
 * any thread.
 */
namespace RouteTable {

/** The route of `method` and `target`, or absent (answered 404). */
[[nodiscard]] std::optional<RouteMatch> match(std::string_view method, std::string_view target);

/** Which device the route's key must belong to. */
[[nodiscard]] KeyDevice keyDevice(Route route) noexcept;

/** Whether the route takes the large (edits) body limit. */
[[nodiscard]] bool takesLargeBody(Route route) noexcept;

/**
 * Percent-decodes a path parameter or query value: a "%" without two hex digits stays as it
 * is, and "+" stays "+".
 */
[[nodiscard]] std::string decodeComponent(std::string_view raw);

/**
 * The non-empty "&"-separated pieces of a raw query in order, each split at its first "=" and left
 * undecoded; a piece without "=" has an empty value.
 */
[[nodiscard]] std::vector<std::pair<std::string_view, std::string_view>>
queryPairs(std::string_view rawQuery);

/** The decoded value of the first `key` in a raw query; absent when the key is not there. */
[[nodiscard]] std::optional<std::string> queryValue(std::string_view rawQuery,
                                                    std::string_view key);

} // namespace RouteTable
} // namespace vorrata
