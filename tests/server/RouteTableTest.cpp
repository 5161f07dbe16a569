/*
 * Checks how a request line becomes a handler. RouteTable::match turns a method and target into a
 * Route with its still encoded parameter, while decodeComponent and queryValue do the decoding.
 * Router then maps a Route to the handler added for it, and addLibraryRoutes is expected to fill
 * each place in that table.
 */
#include "server/RouteTable.h"

#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "server/LibraryServer.h"
#include "server/PairingDesk.h"
#include "server/RouteDependencies.h"
#include "server/Router.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorrata {
namespace {

// The query is cut off before matching, so "/music/s?deviceId=d" yields the parameter "s". The
// parameter stays as sent: "phone%201" is not turned into "phone 1", which leaves the decoding to
// the caller. A trailing slash, a doubled slash or another letter case is a different path and
// matches nothing.
TEST(RouteTable, MatchesExactSegmentsAndMethodsOnly) {
    struct Row {
        const char* method;
        const char* target;
        std::optional<Route> route;
        const char* parameter;
    } rows[] = {
        {"GET", "/ping", Route::Ping, ""},
        {"GET", "/ping?x=1", Route::Ping, ""},
        {"HEAD", "/ping", std::nullopt, ""},
        {"POST", "/ping", std::nullopt, ""},
        {"GET", "/ping/", std::nullopt, ""},
        {"GET", "/Ping", std::nullopt, ""},
        {"GET", "ping", std::nullopt, ""},
        {"GET", "//ping", std::nullopt, ""},
        {"POST", "/pair", Route::Pair, ""},
        {"POST", "/register", Route::Register, ""},
        {"POST", "/edits/phone%201", Route::Edits, "phone%201"},
        {"POST", "/edits", std::nullopt, ""},
        {"POST", "/edits/", std::nullopt, ""},
        {"POST", "/edits/a/b", std::nullopt, ""},
        {"GET", "/manifest/d", Route::Manifest, "d"},
        {"GET", "/catalog/d", Route::Catalog, "d"},
        {"GET", "/music/s?deviceId=d", Route::Music, "s"},
        {"GET", "/album-art/a", Route::AlbumArt, "a"},
        {"GET", "/lyrics/s", Route::Lyrics, "s"},
        {"GET", "/artist-image/a", Route::ArtistImage, "a"},
        {"GET", "/playlist-image/p", Route::PlaylistImage, "p"},
        {"GET", "/playlist-cover-bg/p", Route::PlaylistCoverBg, "p"},
        {"GET", "/", std::nullopt, ""},
        {"GET", "", std::nullopt, ""},
        {"GET", "*", std::nullopt, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + row.target);
        auto match = RouteTable::match(row.method, row.target);
        // Has to be an ASSERT: the loop below reads *row.route whenever there is a match, which is
        // valid only if both sides agree on having a value.
        ASSERT_EQ(match.has_value(), row.route.has_value());
        if (match) {
            EXPECT_EQ(match->route, *row.route);
            EXPECT_EQ(match->rawParameter, row.parameter);
        }
    }
}

TEST(RouteTable, DecodingKeepsBadEscapesAndPlusSigns) {
    // An escape that is cut short or not hexadecimal is copied through, so "%41%" becomes "A%".
    // The last row gives its length because the decoded text starts with a NUL, at which a plain C
    // string would end.
    const std::pair<std::string, std::string> rows[] = {
        {"a%20b", "a b"}, {"a+b", "a+b"}, {"%", "%"},   {"%4", "%4"},
        {"%zz", "%zz"},   {"%41%", "A%"}, {"%2F", "/"}, {"%00x", std::string("\0x", 2)},
    };
    for (const auto& [raw, decoded] : rows) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(RouteTable::decodeComponent(raw), decoded);
    }
}

TEST(RouteTable, TheFirstOfARepeatedQueryKeyWins) {
    EXPECT_EQ(RouteTable::queryValue("deviceId=a&deviceId=b", "deviceId"), "a");
    // Keys are decoded before they are compared: %49 is "I", so "device%49d" is read as
    // "deviceId".
    EXPECT_EQ(RouteTable::queryValue("x=1&device%49d=c%20d", "deviceId"), "c d");
    // A key without "=" is present with an empty value, unlike the absent key below, which gives
    // nullopt. There, empty pairs are skipped and "deviceIdx" does not count as a longer spelling
    // of "deviceId".
    EXPECT_EQ(RouteTable::queryValue("deviceId", "deviceId"), "");
    EXPECT_EQ(RouteTable::queryValue("&&deviceIdx=1", "deviceId"), std::nullopt);
}

// Each route has its place in the table; a number past the last route has none, and adding a
// handler under it is refused rather than written past the table's end.
TEST(Router, TakesEveryRouteAndRefusesANumberPastThem) {
    EXPECT_EQ(kRouteCount, 12u);
    Router router;
    for (size_t i = 0; i < kRouteCount; ++i) {
        const auto route = static_cast<Route>(i);
        EXPECT_EQ(router.find(route), nullptr);
        // The index is captured by value because the handler stays in the router after this pass
        // of the loop is over.
        router.add(route, RouteHandler{{}, AnswerInline{[i](const RouteRequest&) {
                                           return HttpResponse::empty(200 + static_cast<int>(i));
                                       }}});
    }
    for (size_t i = 0; i < kRouteCount; ++i) {
        ASSERT_NE(router.find(static_cast<Route>(i)), nullptr) << i;
    }
    // Starts at the first number past the table, where an off-by-one in the bounds check would
    // show. add() throws for such a number, but find() answers nullptr, as it does for a known
    // route without a handler.
    for (unsigned past : {unsigned(kRouteCount), 200u, 255u}) {
        SCOPED_TRACE(past);
        const auto route = static_cast<Route>(past);
        EXPECT_FALSE(isKnownRoute(route));
        EXPECT_THROW(router.add(route, RouteHandler{}), std::out_of_range);
        EXPECT_EQ(router.find(route), nullptr);
    }
}

// The route sets wired as the server wires them: a route left without a handler would be
// answered 404 with nothing said.
TEST(LibraryRoutes, EveryRouteHasItsHandler) {
    DesktopLibraryWriter writer;
    DatabaseOwner owner(LibraryPaths::databaseFile());
    const auto reader = owner.reader();
    RouteReads reads(*reader);
    PairingDesk desk;
    const RouteDependencies dependencies{reads,
                                         writer,
                                         writer,
                                         desk,
                                         LibraryPaths::artDirectory(),
                                         LibraryPaths::artistImagesDirectory(),
                                         [] { return int64_t{0}; }};
    Router router;
    addLibraryRoutes(router, dependencies);
    // Handlers are only looked up, not called. EXPECT rather than ASSERT lets one run name each
    // route that was left out.
    for (size_t i = 0; i < kRouteCount; ++i) {
        EXPECT_NE(router.find(static_cast<Route>(i)), nullptr) << "route " << i << " has none";
    }
}

} // namespace
} // namespace vorrata
