/*
 * Maps a request line to a route through one constant table, and reads the text parts the match
 * leaves raw. match splits the target into path and query and compares the path with the rows; the
 * caller then decodes the parameter with decodeComponent or looks in the query with queryValue,
 * which is built on queryPairs. There is no shared mutable state. RouteMatch and the pairs are
 * views into the caller's text, so that text must outlive them.
 */
#include "server/RouteTable.h"

#include "base/HexDigit.h"

#include <array>

namespace vorrata::RouteTable {
namespace {

struct Row {
    Route route;
    std::string_view method;
    std::string_view first;
    bool hasParameter;
    KeyDevice device;
};

constexpr std::array<Row, kRouteCount> kRows{{
    {Route::Ping, "GET", "ping", false, KeyDevice::NoCheck},
    {Route::Pair, "POST", "pair", false, KeyDevice::NoCheck},
    {Route::Register, "POST", "register", false, KeyDevice::Body},
    {Route::Edits, "POST", "edits", true, KeyDevice::PathParameter},
    {Route::Manifest, "GET", "manifest", true, KeyDevice::PathParameter},
    {Route::Catalog, "GET", "catalog", true, KeyDevice::PathParameter},
    {Route::Music, "GET", "music", true, KeyDevice::QueryParameter},
    {Route::AlbumArt, "GET", "album-art", true, KeyDevice::AnyDevice},
    {Route::Lyrics, "GET", "lyrics", true, KeyDevice::QueryParameter},
    {Route::ArtistImage, "GET", "artist-image", true, KeyDevice::AnyDevice},
    {Route::PlaylistImage, "GET", "playlist-image", true, KeyDevice::AnyDevice},
    {Route::PlaylistCoverBg, "GET", "playlist-cover-bg", true, KeyDevice::AnyDevice},
}};

// keyDevice reads the row by the route's number.
consteval bool rowsAreInRouteOrder() {
    // A row left out at the end would be zero-filled, with route number 0, and so fail the first
    // test; the method test also catches an empty row at index 0, where the number alone would
    // pass.
    for (size_t i = 0; i < kRows.size(); ++i) {
        if (static_cast<size_t>(kRows[i].route) != i || kRows[i].method.empty()) {
            return false;
        }
    }
    return true;
}
static_assert(rowsAreInRouteOrder(), "one row per route, in the routes' order");

} // namespace

std::optional<RouteMatch> match(std::string_view method, std::string_view target) {
    size_t question = target.find('?');
    std::string_view path = target.substr(0, question);
    std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    if (path.size() < 2 || path.front() != '/') {
        return std::nullopt;
    }
    // From here "/music/a%2Fb?deviceId=p1" gives first "music", parameter "a%2Fb" and query
    // "deviceId=p1". Splitting before decoding keeps an encoded slash inside the parameter.
    path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view parameter;
    if (slash != std::string_view::npos) {
        parameter = path.substr(slash + 1);
        // "/ping/" and "/music/a/b" both end here: a slash must be followed by exactly one
        // non-empty segment.
        if (parameter.empty() || parameter.find('/') != std::string_view::npos) {
            return std::nullopt;
        }
    }
    for (const Row& row : kRows) {
        // A known path with the wrong method, or with a parameter too many or too few, is as
        // absent as an unknown path.
        if (row.first == first && row.hasParameter == (slash != std::string_view::npos) &&
            row.method == method) {
            return RouteMatch{row.route, parameter, query};
        }
    }
    return std::nullopt;
}

// Indexes without a bounds check, so `route` must be a known one, as those from match are.
KeyDevice keyDevice(Route route) noexcept {
    return kRows[static_cast<size_t>(route)].device;
}

bool takesLargeBody(Route route) noexcept {
    return route == Route::Edits;
}

std::string decodeComponent(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        // Decodes in a single pass: "%2F" becomes 2 * 16 + 15 = 47, a "/", while "%2541" becomes
        // "%41" and is not decoded again. The result may therefore hold "/" or NUL.
        if (raw[i] == '%' && i + 2 < raw.size() && hexDigitValue(raw[i + 1]) >= 0 &&
            hexDigitValue(raw[i + 2]) >= 0) {
            out.push_back(
                static_cast<char>(hexDigitValue(raw[i + 1]) * 16 + hexDigitValue(raw[i + 2])));
            i += 2;
        } else {
            out.push_back(raw[i]);
        }
    }
    return out;
}

std::vector<std::pair<std::string_view, std::string_view>> queryPairs(std::string_view rawQuery) {
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    size_t start = 0;
    // "a=1&&b=x=y&c" yields (a, 1), (b, x=y) and (c, empty). After the last piece `start` is one
    // past the size, which ends the loop.
    while (start <= rawQuery.size()) {
        size_t end = rawQuery.find('&', start);
        if (end == std::string_view::npos)
            end = rawQuery.size();
        std::string_view piece = rawQuery.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        size_t equals = piece.find('=');
        pairs.emplace_back(piece.substr(0, equals), equals == std::string_view::npos
                                                        ? std::string_view()
                                                        : piece.substr(equals + 1));
    }
    return pairs;
}

std::optional<std::string> queryValue(std::string_view rawQuery, std::string_view key) {
    for (auto [rawKey, rawValue] : queryPairs(rawQuery)) {
        // The key is decoded too, so "device%49d=p1" matches "deviceId". A key present without a
        // value gives an empty string, not absent.
        if (decodeComponent(rawKey) == key)
            return decodeComponent(rawValue);
    }
    return std::nullopt;
}

} // namespace vorrata::RouteTable
