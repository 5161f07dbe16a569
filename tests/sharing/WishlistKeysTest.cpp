/*
 * Checks how spellings of one song are brought to one key, and how addresses and replies for
 * wishlist songs are built and read. Names are normalised and joined with "|" into keys, and state
 * looks such keys up in the library's and the wishlist's sets to say what can be done with a song.
 * Later tests cover the decoding of search results, encoded query addresses and the choice of one
 * catalogue result. No request is sent: the services are test hosts and the replies are literal
 * text.
 */
#include "sharing/WishlistLinks.h"
#include "sharing/WishlistSearch.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

using WishlistSearch::State;

TEST(WishlistKeys, NamesAlbumsAndSongKeys) {
    const struct {
        const char* text;
        const char* name;
    } names[] = {
        {"  Hello   World (Feat. Someone) ", "hello world"},
        {"A (feat. B) (Live)", "a (live)"},
        {"Song (feat. Other Artist)", "song"},
        {"Song [feat. X]", "song [feat. x]"},
        {"Song (featuring X", "song (featuring x"}, // unclosed: stays
        {"Tab\tand\u00a0no-break\u3000ideographic", "tab and no-break ideographic"},
        {"Line\nbreak", "line break"},
        {"\u0130STANBUL", "i\u0307stanbul"},
        {"ΑΣ", "ας"},
        {"", ""},
        {"a|b", "a|b"},
    };
    for (const auto& row : names) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(WishlistLinks::normalizedName(row.text), row.name);
    }
    EXPECT_EQ(WishlistLinks::titleArtistKey("Song (feat. X)", " ARTIST "), "song|artist");

    const struct {
        std::optional<std::string> album;
        const char* key;
    } songs[] = {
        {std::nullopt, "song|artist|"},
        {"", "song|artist|"},
        {"Unknown  Album", "song|artist|"},
        {" unknown album\t", "song|artist|"},
        {"Unknown Albums", "song|artist|unknown albums"},
        {"Greatest Hits ", "song|artist|greatest hits"},
        {"Live (feat. X)", "song|artist|live (feat. x)"}, // albums keep featuring
    };
    // No album, an empty one and "Unknown Album" in any case or spacing all leave the last part
    // empty, but the "|" before it remains. "Unknown Albums" is a real name, as the whole text has
    // to match.
    for (const auto& row : songs) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(WishlistSearch::songKey("Song", "Artist", row.album), row.key);
    }
    // A title-artist key never equals a song key.
    EXPECT_NE(WishlistLinks::titleArtistKey("a", "b"), WishlistSearch::songKey("a", "b", {}));
}

TEST(WishlistKeys, StateFollowsLibraryThenWishlistWithAndWithoutAlbum) {
    const WishlistSearch::KeySet bare{"song|artist|"};
    const WishlistSearch::KeySet live{"song|artist|live"};
    const WishlistSearch::KeySet none;
    // The rows hold references to the sets above, so those must be named locals that outlive the
    // table.
    const struct {
        const WishlistSearch::KeySet& library;
        const WishlistSearch::KeySet& wishlist;
        std::optional<std::string> album;
        State state;
    } cases[] = {
        {bare, none, "Any Album", State::InLibrary},  {bare, none, std::nullopt, State::InLibrary},
        {none, bare, "Any Album", State::OnWishlist}, {bare, bare, "x", State::InLibrary},
        {live, none, "Live", State::InLibrary},       {live, none, "Studio", State::Add},
        {live, none, std::nullopt, State::Add},       {none, live, " LIVE ", State::OnWishlist},
        {none, none, std::nullopt, State::Add},
    };
    // The library is asked before the wishlist, so a song in both is InLibrary. In each set the
    // key with the album and the key without one count: "song|artist|" matches any album. It does
    // not work the other way round, as "song|artist|live" matches neither "Studio" nor a song
    // without an album. Rows have no name, so the index marks a failure.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(WishlistSearch::state("Song", "Artist", cases[i].album, cases[i].library,
                                        cases[i].wishlist),
                  cases[i].state);
    }
}

TEST(WishlistKeys, SourceLabels) {
    const struct {
        const char* source;
        const char* label;
    } cases[] = {
        {"vorrata", "Vorrata"},         {"Vorrata", "Vorrata"},           {"shazam", "Shazam"},
        {"apple music", "Apple Music"}, {"APPLE  music", "Apple  Music"}, {"", ""},
        {"élan vital", "Élan Vital"},
    };
    // Each word gets a capital first letter and small letters after it, accented ones included,
    // while the blanks between words are kept: "APPLE  music" gives "Apple  Music" with both
    // spaces.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(WishlistSearch::sourceLabel(row.source), row.label);
    }
}

TEST(WishlistKeys, DecodeResultsIsStrictAboutTypesAndRequiredKeys) {
    const auto full = WishlistSearch::decodeResults(
        R"({"results":[{"title":"T","artist":"A","album":null,"artworkUrl":"https://x/a.jpg",)"
        R"("appleUrl":"https://x/s","extra":5},{"title":"U","artist":"B","album":"C",)"
        R"("appleUrl":"https://x/u","previewUrl":"https://x/p.m4a"}]})");
    // The list must exist before it is dereferenced below, so this check stops the test. Null and
    // missing optional keys both read as nullopt, and the unknown "extra" is ignored.
    ASSERT_TRUE(full);
    ASSERT_EQ(full->size(), 2u);
    EXPECT_EQ((*full)[0], (SongSearchResult{"T", "A", std::nullopt, "https://x/a.jpg",
                                            "https://x/s", std::nullopt}));
    EXPECT_EQ((*full)[1],
              (SongSearchResult{"U", "B", "C", std::nullopt, "https://x/u", "https://x/p.m4a"}));
    // An empty list is a good answer and differs from nullopt, which means the reply could not be
    // read.
    EXPECT_EQ(WishlistSearch::decodeResults(R"({"results":[]})"), std::vector<SongSearchResult>{});

    const char* failing[] = {
        "",
        "[]",
        "{}",
        R"({"results":null})",
        R"({"results":{}})",
        R"({"results":[1]})",
        R"({"results":[{"title":"T","artist":"A"}]})",                 // no appleUrl
        R"({"results":[{"title":"T","artist":"A","appleUrl":null}]})", // null appleUrl
        R"({"results":[{"title":5,"artist":"A","appleUrl":"u"}]})",    // wrong type
        R"({"results":[{"title":"T","artist":"A","appleUrl":"u","album":7}]})",
        R"({"results":[{"title":"T","artist":"A","appleUrl":"u"},{"title":"T"}]})",
        R"({"results":[)",
    };
    // One bad entry fails the whole reply: in the row with two results, the complete first one is
    // not kept.
    for (const char* body : failing) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(WishlistSearch::decodeResults(body));
    }
    // Deep nesting fails to read without exhausting the stack.
    const std::string deep =
        R"({"results":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_FALSE(WishlistSearch::decodeResults(deep));
}

// One base ends in a slash and the others do not; the expected addresses have a single slash
// before "search" in both cases.
OnlineServices testServices() {
    OnlineServices services;
    services.storeWebBase = QUrl("https://store.test");
    services.artistPlatformBase = QUrl("https://artists.test/");
    services.albumSearchBase = QUrl("https://catalogue.test");
    return services;
}

TEST(WishlistLinks, QueriesCarryTitleAndArtistAsOneValue) {
    const auto services = testServices();
    // Expected values are Python's urllib.parse.quote(v, safe='-._~') of "title artist".
    const struct {
        const char* title;
        const char* artist;
        const char* encoded;
    } cases[] = {
        {"Rock & Roll", "Band", "Rock%20%26%20Roll%20Band"},
        {"a=b+c", "d?e#f", "a%3Db%2Bc%20d%3Fe%23f"},
        {"100%", "x/y", "100%25%20x%2Fy"},
        {"<b>x</b>", "Zoë", "%3Cb%3Ex%3C%2Fb%3E%20Zo%C3%AB"},
        {"~a-b_c.d", "", "~a-b_c.d%20"},
    };
    // toEncoded is compared because QUrl's plain text form may show escapes decoded. The "&" in
    // "Rock & Roll" has to travel as %26, or it would end the value and start another parameter.
    // An empty artist still leaves the joining space, hence the %20 at the end of the last row.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(WishlistLinks::storeSearchURL(services, row.title, row.artist).toEncoded(),
                  QByteArray("https://store.test/search?term=") + row.encoded);
        EXPECT_EQ(
            WishlistLinks::artistPlatformSearchURL(services, row.title, row.artist).toEncoded(),
            QByteArray("https://artists.test/search?q=") + row.encoded);
        const QUrl search = WishlistLinks::catalogueSearchURL(services, row.title, row.artist, {});
        EXPECT_EQ(search.toEncoded(), QByteArray("https://catalogue.test/search?term=") +
                                          row.encoded + "&entity=song&limit=1");
    }
    // With an album, ten results are requested so that the one from that album can be picked;
    // without one, a single result is enough. A blank album counts as none.
    EXPECT_TRUE(WishlistLinks::catalogueSearchURL(services, "t", "a", "Album")
                    .toEncoded()
                    .endsWith("&limit=10"));
    EXPECT_TRUE(WishlistLinks::catalogueSearchURL(services, "t", "a", " \t")
                    .toEncoded()
                    .endsWith("&limit=1"));
}

TEST(WishlistLinks, StoreAppAndLargeArtwork) {
    EXPECT_EQ(WishlistLinks::storeAppURL(QUrl("https://s.test/song/1")).toEncoded(),
              "https://s.test/song/1?app=itunes");
    // An address that already has a query gets the parameter added with "&", and its own
    // parameters stay in front.
    EXPECT_EQ(WishlistLinks::storeAppURL(QUrl("https://s.test/song/1?i=2")).toEncoded(),
              "https://s.test/song/1?i=2&app=itunes");

    EXPECT_EQ(WishlistLinks::largeArtworkURL(std::nullopt), std::nullopt);
    EXPECT_EQ(WishlistLinks::largeArtworkURL("https://a/x/100x100bb.jpg"),
              "https://a/x/600x600bb.jpg");
    // Every 100x100bb in the address is replaced, in folders too. Another size, or capitals,
    // leaves the address as it is.
    EXPECT_EQ(WishlistLinks::largeArtworkURL("https://a/100x100bb/100x100bb.jpg"),
              "https://a/600x600bb/600x600bb.jpg");
    EXPECT_EQ(WishlistLinks::largeArtworkURL("https://a/x/200x200bb.jpg"),
              "https://a/x/200x200bb.jpg");
    EXPECT_EQ(WishlistLinks::largeArtworkURL("https://a/x/100X100BB.jpg"),
              "https://a/x/100X100BB.jpg");
}

TEST(WishlistLinks, BestResultAndReplyURLs) {
    const std::string reply =
        R"({"results":[{"collectionName":"Other","trackViewUrl":"https://s/1","previewUrl":"https://p/1"},)"
        R"({"collectionName":" greatest  HITS","trackViewUrl":"https://s/2","previewUrl":"https://p/2"},)"
        R"({"trackViewUrl":"https://s/3"}]})";
    // Albums are compared after normalising, so " greatest  HITS" matches and the second result is
    // taken, for the preview as well. If no album matches, or none or a blank one is given, the
    // first result is used.
    EXPECT_EQ(WishlistLinks::replyTrackViewURL(reply, "Greatest Hits", false), QUrl("https://s/2"));
    EXPECT_EQ(WishlistLinks::replyPreviewURL(reply, "Greatest Hits", false), QUrl("https://p/2"));
    EXPECT_EQ(WishlistLinks::replyTrackViewURL(reply, "Nothing", false), QUrl("https://s/1"));
    EXPECT_EQ(WishlistLinks::replyTrackViewURL(reply, std::nullopt, false), QUrl("https://s/1"));
    EXPECT_EQ(WishlistLinks::replyTrackViewURL(reply, " ", false), QUrl("https://s/1"));

    // Besides malformed replies, these rows cover addresses that are no https web address; such an
    // address gives nullopt. One literal uses the delimiter j because its text contains a bracket
    // followed by a quote, which would end a plain raw string.
    const char* nothing[] = {
        R"({"results":[]})",
        R"({"results":[5]})",
        R"([])",
        "",
        R"({"results":"x"})",
        R"({"results":[{"trackViewUrl":5}]})",
        R"j({"results":[{"trackViewUrl":"javascript:alert(1)"}]})j",
        R"({"results":[{"trackViewUrl":"file:///etc/passwd"}]})",
        R"({"results":[{"trackViewUrl":"http://example.org/x"}]})", // plain http outside
        R"({"results":[{"trackViewUrl":"not a url"}]})",
    };
    for (const char* body : nothing) {
        SCOPED_TRACE(body);
        EXPECT_EQ(WishlistLinks::replyTrackViewURL(body, std::nullopt, false), std::nullopt);
    }
    // The last argument admits plain http for a loopback address; with false, the http row above
    // is refused.
    EXPECT_EQ(WishlistLinks::replyTrackViewURL(
                  R"({"results":[{"trackViewUrl":"http://127.0.0.1:9/x"}]})", std::nullopt, true),
              QUrl("http://127.0.0.1:9/x"));
}

} // namespace
} // namespace vorrata
