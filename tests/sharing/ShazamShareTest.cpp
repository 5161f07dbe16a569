/*
 * Follows a text shared from Shazam to a song. parse takes the link, id and names out of the text,
 * and resolve turns them into a Song by asking a Fetch function for catalogue lookups and the
 * share page. The helpers for hosts, entities, page titles, lookup replies and meta tags are
 * checked alone. Fetch is a coroutine answered from a map, so nothing goes over the network, but
 * resolve still has to be driven to its end with QCoro::waitFor.
 */
#include "sharing/ShazamShare.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <map>

namespace vorrata {
namespace {

using namespace ShazamShare;
using std::nullopt;

TEST(ShazamShare, ParseReadsLinkIdAndNames) {
    const std::string link = "https://www.shazam.com/song/123456789/night-drive";
    const struct {
        const char* name;
        std::optional<std::string> text;
        std::vector<std::string> links;
        std::optional<Parsed> parsed;
    } cases[] = {
        {"discover text with link",
         "I used Shazam to discover Night Drive by The Lamps. " + link,
         {},
         Parsed{link, "123456789", "Night Drive", "The Lamps"}},
        {"curly quotes",
         "Check out \u201CSong\u201D by Artist on Shazam: https://shz.am/t1",
         {},
         Parsed{"https://shz.am/t1", nullopt, "Song", "Artist"}},
        {"given link first",
         "x",
         {"https://example.org/a", link},
         Parsed{link, "123456789", nullopt, nullopt}},
        {"trailing punctuation",
         "Listen: " + link + ").",
         {},
         Parsed{link, "123456789", nullopt, nullopt}},
        {"mentions the service, no link, no pair", "Shazam is great", {}, nullopt},
        {"no service at all", "Song by Artist", {}, nullopt},
        {"no link but a pair",
         "Song by Artist on Shazam",
         {},
         Parsed{nullopt, nullopt, "Song", "Artist"}},
        {"last by",
         "Song by The Band by Someone\nshazam",
         {},
         Parsed{nullopt, nullopt, "Song by The Band", "Someone"}},
        // Not the service's links; the word in them still lets the names be read.
        {"look-alike host",
         "https://notshazam.com/song/1 Song by A",
         {},
         Parsed{nullopt, nullopt, "Song", "A"}},
        {"user before host",
         "https://shazam.com@evil.test/song/1 Song by A",
         {},
         Parsed{nullopt, nullopt, "Song", "A"}},
        {"absent text", nullopt, {}, nullopt},
        {"markup stays text",
         "<b>x</b> by <i>y</i> on Shazam",
         {},
         Parsed{nullopt, nullopt, "<b>x</b>", "<i>y</i>"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parse(row.text, row.links), row.parsed);
    }
}

TEST(ShazamShare, HostsAndIds) {
    const struct {
        const char* link;
        bool share;
        std::optional<std::string> id;
    } cases[] = {
        {"https://www.shazam.com/song/123", true, "123"},
        {"HTTP://SHAZAM.COM/song/1", true, "1"},
        {"https://a.shz.am/song/42/x", true, "42"},
        {"https://shz.am/x", true, nullopt},
        {"https://evilshazam.com/song/1", false, nullopt},
        {"https://user@shazam.com/song/1", false, nullopt},
        {"ftp://shazam.com/song/1", false, nullopt},
        {"https://shazam.com/track/123", true, nullopt},
        {"https://shazam.com/song/abc", true, nullopt},
        {"https://shazam.com/song/123456789012345678901", true, nullopt},
        {"https://shazam.com/song/12345678901234567890", true, "12345678901234567890"},
        {"https://shazam.com/song/x/song/5", true, nullopt},
        {"https://shazam.com/Song/5", true, nullopt},
        {"https://shazam.com/song/", true, nullopt},
    };
    // A host must be shazam.com or shz.am or end in a dot and one of these, so evilshazam.com
    // fails. Scheme and host ignore case, but the path does not. The id is the digits right after
    // a leading /song/, 20 at the most: 21 digits give none. It stays a string, since
    // 12345678901234567890 is already beyond int64_t. A link without an id is still a share link.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.link);
        EXPECT_EQ(isShareLink(row.link), row.share);
        EXPECT_EQ(appleId(row.link), row.id);
    }
}

TEST(ShazamShare, EntitiesAndPageTitles) {
    const struct {
        const char* text;
        const char* decoded;
    } entities[] = {
        {"Rock &amp; Roll &#39;n&#x27; Soul", "Rock & Roll 'n' Soul"},
        {"&#xD800;", "?"},
        {"&#99999999999;", "?"},
        {"&#x110000;", "?"},
        {"&#X41;", "&#X41;"},
        {"&amp;lt;", "&lt;"},
        {"&#38;#65;", "A"}, // a reference spelled by another is read too
        {"&#x1F600;", "\U0001F600"},
        {"&quot;&apos;&lt;&gt;", "\"'<>"},
        {"&#;&#x;", "&#;&#x;"},
    };
    // A surrogate such as D800, a number past U+10FFFF and one too large to hold all become "?".
    // Forms that are not references, like "&#;" or a capital X, stay as text. "&amp;lt;" stops at
    // "&lt;" because the ampersand from a named reference is not read again.
    for (const auto& row : entities) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(decodeEntities(row.text), row.decoded);
    }
    // Many references in a long text all decode.
    std::string many;
    for (int i = 0; i < 10000; ++i) {
        many += "&#65;&amp;";
    }
    // Each round adds two references that decode to one character each, so 10000 rounds give
    // 20000.
    EXPECT_EQ(decodeEntities(many).size(), 20000u);

    EXPECT_EQ(splitPageTitle("Song - Artist: Song Lyrics"), (NamePair{"Song", "Artist"}));
    // The last " - " divides the two names, so a title may contain one itself. An empty or blank
    // side gives no pair at all.
    EXPECT_EQ(splitPageTitle("A - B - C"), (NamePair{"A - B", "C"}));
    EXPECT_EQ(splitPageTitle("- Artist"), nullopt);
    EXPECT_EQ(splitPageTitle("Song -  "), nullopt);
}

TEST(ShazamShare, LookupRepliesAndMetaTags) {
    // The artist entry is skipped and the first track is read. Names are trimmed, a blank album or
    // empty preview becomes nullopt, and the artwork address is raised from 100x100 to 600x600.
    EXPECT_EQ(songFromLookup(R"({"results":[{"wrapperType":"artist"},{"wrapperType":"track",)"
                             R"("trackName":" T ","artistName":"A","collectionName":" ",)"
                             R"("artworkUrl100":"https://a/100x100bb.jpg","previewUrl":""}]})"),
              (Song{"T", "A", nullopt, "https://a/600x600bb.jpg", nullopt}));
    // The first track has no artist, and that ends the reading: the complete track after it is not
    // tried.
    EXPECT_EQ(songFromLookup(R"({"results":[{"wrapperType":"track","trackName":"T"},)"
                             R"({"wrapperType":"track","trackName":"T","artistName":"A"}]})"),
              nullopt);
    EXPECT_EQ(songFromLookup(R"({"results":[{"wrapperType":"track","trackName":5}]})"), nullopt);
    EXPECT_EQ(songFromLookup("<html>"), nullopt);

    const std::string page =
        R"(<html><head><meta property="og:title" content="Night &amp; Day - The Lamps: Song Lyrics">)"
        R"(<meta content=" https://www.shazam.com/song/555/x " name="og:url"><meta property="og:x" content=''>)";
    // The tag is found by property or by name, with content before or after it and either kind of
    // quote. The value has its entities decoded and its ends trimmed, and an empty one counts as
    // missing.
    EXPECT_EQ(metaContent(page, "og:title"), "Night & Day - The Lamps: Song Lyrics");
    EXPECT_EQ(metaContent(page, "og:url"), "https://www.shazam.com/song/555/x");
    EXPECT_EQ(metaContent(page, "og:x"), nullopt);
    EXPECT_EQ(metaContent(page, "og.title"), nullopt); // the name is not a pattern
}

TEST(ShazamShare, ResolveFallsThroughIdPageAndNames) {
    const std::string lookup555 = R"({"results":[{"wrapperType":"track","trackName":"Page Song",)"
                                  R"("artistName":"Page Artist"}]})";
    const std::string pageWithId =
        R"(<meta property="og:url" content="https://www.shazam.com/song/555/x">)";
    const std::string pageWithTitle = R"(<meta property="og:title" content="From Page - Tag">)";
    const auto resolveWith = [](Parsed parsed, std::map<std::string, std::string> bodies,
                                std::vector<std::string>* asked = nullptr) {
        // The captures live in the Fetch object and not in the coroutine's frame, so that object
        // must outlive the calls it starts. It does, because waitFor returns before this scope
        // ends.
        Fetch fetch = [bodies, asked](std::string url) -> QCoro::Task<std::optional<std::string>> {
            if (asked) {
                asked->push_back(url);
            }
            // An address missing from the map acts as a failed fetch.
            const auto found = bodies.find(url);
            co_return found == bodies.end() ? nullopt : std::optional(found->second);
        };
        return QCoro::waitFor(resolve(std::move(parsed), fetch));
    };
    const std::string link = "https://www.shazam.com/song/1/x";
    std::vector<std::string> asked;
    // The lookup of id 1 fails, so the page is fetched; its og:url names song 555, and that lookup
    // succeeds. Its names win over the "T" and "A" from the text, and the recorded addresses below
    // pin the order of the three steps.
    EXPECT_EQ(
        resolveWith(Parsed{link, "1", "T", "A"},
                    {{link, pageWithId}, {"https://itunes.apple.com/lookup?id=555", lookup555}},
                    &asked),
        (Song{"Page Song", "Page Artist", nullopt, nullopt, nullopt}));
    EXPECT_EQ(asked, (std::vector<std::string>{"https://itunes.apple.com/lookup?id=1", link,
                                               "https://itunes.apple.com/lookup?id=555"}));
    EXPECT_EQ(resolveWith(Parsed{link, nullopt, nullopt, nullopt}, {{link, pageWithTitle}}),
              (Song{"From Page", "Tag", nullopt, nullopt, nullopt}));
    // When no lookup succeeds, the names from the shared text go before the page's title, which
    // serves just when the text gave none, as in the check above.
    EXPECT_EQ(resolveWith(Parsed{link, "1", "T", "A"}, {{link, pageWithTitle}}),
              (Song{"T", "A", nullopt, nullopt, nullopt}));
    EXPECT_EQ(resolveWith(Parsed{link, nullopt, nullopt, nullopt}, {}), nullopt);
}

} // namespace
} // namespace vorrata
