#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorrata {

/** The twelve routes, in table order, numbered from 0 with no gap: each indexes a table. */
enum class Route : uint8_t {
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

namespace RouteEnumerators {

#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
/**
 * Whether `value` is a Route's number. The switch names every enumerator: one added without
 * its case here does not compile, so the count below always covers it.
 */
constexpr bool isRoute(uint8_t value) noexcept {
    switch (static_cast<Route>(value)) {
    case Route::Ping:
    case Route::Pair:
    case Route::Register:
    case Route::Edits:
    case Route::Manifest:
    case Route::Catalog:
    case Route::Music:
    case Route::AlbumArt:
    case Route::Lyrics:
    case Route::ArtistImage:
    case Route::PlaylistImage:
    case Route::PlaylistCoverBg:
        return true;
    }
    return false;
}
#pragma GCC diagnostic pop

/** How many of the underlying type's values are routes. */
consteval size_t count() {
    size_t routes = 0;
    for (unsigned value = 0; value <= UINT8_MAX; ++value) {
        routes += isRoute(static_cast<uint8_t>(value)) ? 1 : 0;
    }
    return routes;
}

/** Whether the routes are exactly the numbers below their count. */
consteval bool areDense() {
    for (unsigned value = 0; value <= UINT8_MAX; ++value) {
        if (isRoute(static_cast<uint8_t>(value)) != (value < count())) {
            return false;
        }
    }
    return true;
}

} // namespace RouteEnumerators

/** How many routes there are: tables indexed by route take their size from it. */
inline constexpr size_t kRouteCount = RouteEnumerators::count();
static_assert(RouteEnumerators::areDense(),
              "routes are numbered 0, 1, 2 … without a gap, so that every one indexes a table");

/** Whether `route` indexes a table of kRouteCount (false only for a value cast from outside). */
[[nodiscard]] constexpr bool isKnownRoute(Route route) noexcept {
    return static_cast<size_t>(route) < kRouteCount;
}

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
