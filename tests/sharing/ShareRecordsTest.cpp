/*
 * Checks the sharing records and the JSON reader and writer for them by calling functions
 * directly, without a server or event loop. Text goes through ShareWire::parse into a reader that
 * gives a whole record or nullopt, and results are compared by value, so the records' equality
 * operators carry many of the assertions. Written records are compared with parsed JSON instead of
 * text, which keeps key order out of the matter. The other tests run tables through small
 * functions for artwork addresses, link choice, and the sentences and titles of a subject or
 * choice.
 */
#include "sharing/ShareLinkClient.h"
#include "sharing/ShareRecords.h"
#include "sharing/ShareSubject.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vorrata {
namespace {

using nlohmann::json;

// Joins parser and reader so a table row needs just its raw JSON; nullopt covers a refusal of
// either the shape or a field.
std::optional<ShareCandidate> candidateOf(const char* text) {
    return ShareWire::readCandidate(ShareWire::parse(text));
}

std::optional<CatalogCandidate> catalogOf(const char* text) {
    return ShareWire::readCatalogCandidate(ShareWire::parse(text));
}

TEST(ShareRecords, ArtworkUrlsAskForTheDrawnSize) {
    const struct {
        const char* address;
        int size;
        const char* expected; // "" for none
    } cases[] = {
        {"https://a.test/img/100x100bb.jpg", 192, "https://a.test/img/192x192bb.jpg"},
        {"https://a.test/1x2bb./600x600bb.png", 132, "https://a.test/132x132bb./600x600bb.png"},
        {"https://a.test/img/cover.jpg", 192, "https://a.test/img/cover.jpg"},
        {"https://a.test/100x100bb", 192, "https://a.test/100x100bb"}, // no full stop
        {"https://a.test/x100bb.jpg", 192, "https://a.test/x100bb.jpg"},
        {"https://a.test/9100x100bb.jpg", 50, "https://a.test/50x50bb.jpg"},
        {"https://a.test/100X100bb.jpg", 50, "https://a.test/100X100bb.jpg"}, // case-sensitive
        {"not a url", 192, ""},
        {"", 192, ""},
        {"/relative/100x100bb.jpg", 192, ""},
    };
    // The segment replaced is digits, x, digits, then "bb.", and both numbers become the asked
    // size. Just the first match changes: with 132, /1x2bb./600x600bb.png turns into
    // /132x132bb./600x600bb.png. The whole run of digits goes, so 9100x100bb.jpg at 50 gives
    // 50x50bb.jpg, not 950x50bb.jpg. An absolute address without such a segment comes back
    // unchanged, while text that is no absolute address gives no URL.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.address);
        const auto url = ShareLinkClient::artworkURL(row.address, row.size);
        // A missing URL is turned into an empty string here, so "" in the table can stand for
        // none.
        EXPECT_EQ(url ? url->toString().toStdString() : std::string(), row.expected);
    }
}

TEST(ShareRecords, PreferredLinkIsTheFirstOfTheNamedService) {
    ShareInfo info{"T", "A", {}, {}, {}, "spot", "Spot", {}};
    info.links = {{"tide", "Tide", "https://t/1"},
                  {"spot", "Spot", "https://s/1"},
                  {"spot", "Spot 2", "https://s/2"}};
    // The links are taken in list order: "tide" is passed over, and the first "spot" entry wins
    // over "Spot 2", which has the same service.
    EXPECT_EQ(info.preferredLink(), (ShareInfoLink{"spot", "Spot", "https://s/1"}));
    info.preferredService = "Spot"; // exact
    EXPECT_EQ(info.preferredLink(), std::nullopt);
    // With no service named there is no fallback to the first link, although the list still holds
    // three.
    info.preferredService.reset();
    EXPECT_EQ(info.preferredLink(), std::nullopt);
}

TEST(ShareRecords, KindsAndHttpBases) {
    EXPECT_EQ(shareKindFromName("album"), ShareKind::Album);
    EXPECT_EQ(shareKindFromName("artist"), ShareKind::Artist);
    EXPECT_EQ(shareKindFromName("Album"), std::nullopt);
    EXPECT_EQ(shareKindFromName("song"), std::nullopt);
    EXPECT_EQ(shareKindName(ShareKind::Artist), "artist");

    EXPECT_EQ(ShareWire::httpBaseURL("wss://r.test/x"), "https://r.test/x");
    EXPECT_EQ(ShareWire::httpBaseURL("ws://127.0.0.1:5"), "http://127.0.0.1:5");
    EXPECT_EQ(ShareWire::httpBaseURL("https://a.test"), "https://a.test");
    EXPECT_EQ(ShareWire::httpBaseURL("wss:/"), "wss:/");
}

// Unknown keys such as "x" are ignored, and null in an optional field reads as absent. A required
// field that is missing, null or of another type refuses the whole candidate, and so does a wrong
// type in an optional one, like the album 3.
TEST(ShareRecords, CandidatesReadStrictly) {
    EXPECT_EQ(candidateOf(R"({"title":"T","artist":"A","appleUrl":"u","x":1})"),
              (ShareCandidate{"T", "A", {}, {}, "u"}));
    EXPECT_EQ(
        candidateOf(R"({"title":"T","artist":"A","album":null,"artworkUrl":"w","appleUrl":"u"})"),
        (ShareCandidate{"T", "A", {}, "w", "u"}));
    for (const char* bad :
         {R"({"title":"T","artist":"A"})", R"({"title":1,"artist":"A","appleUrl":"u"})",
          R"({"title":"T","artist":null,"appleUrl":"u"})",
          R"({"title":"T","artist":"A","album":3,"appleUrl":"u"})", "[]", "null"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(candidateOf(bad), std::nullopt);
    }

    EXPECT_EQ(catalogOf(R"({"kind":"album","title":"T","appleUrl":"u"})"),
              (CatalogCandidate{ShareKind::Album, "T", {}, {}, "u", {}, {}}));
    EXPECT_EQ(
        catalogOf(R"({"kind":"album","title":"T","appleUrl":"u","year":null,"trackCount":9})"),
        (CatalogCandidate{ShareKind::Album, "T", {}, {}, "u", {}, 9}));
    // Numbers are not converted: the string "1999" and the fraction 19.5 are both refused as a
    // year. An unknown or missing kind refuses the candidate too.
    for (const char* bad : {R"({"kind":"song","title":"T","appleUrl":"u"})",
                            R"({"kind":"album","title":"T","appleUrl":"u","year":"1999"})",
                            R"({"kind":"album","title":"T","appleUrl":"u","year":19.5})",
                            R"({"title":"T","appleUrl":"u"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(catalogOf(bad), std::nullopt);
    }
}

TEST(ShareRecords, CandidatesWriteWhatTheyHold) {
    // An empty string or a zero is a value and gets written, while nullopt leaves its key out
    // instead of writing null. Hence "artist":"" and "trackCount":0 appear below, but artworkUrl
    // and year do not.
    EXPECT_EQ(ShareWire::write(ShareCandidate{"T", "A", "", {}, "u"}),
              json::parse(R"({"title":"T","artist":"A","album":"","appleUrl":"u"})"));
    EXPECT_EQ(
        ShareWire::write(CatalogCandidate{ShareKind::Artist, "N", "", {}, "u", {}, 0}),
        json::parse(R"({"kind":"artist","title":"N","artist":"","appleUrl":"u","trackCount":0})"));
    // A written candidate reads back as itself.
    const CatalogCandidate full{ShareKind::Album, "T", "A", "w", "u", 1999, 12};
    // Each field is set here, so a key that the writer and the reader spelled differently would
    // show up as a mismatch.
    EXPECT_EQ(ShareWire::readCatalogCandidate(ShareWire::write(full)), full);
}

TEST(ShareRecords, InfoReadsLinksOrFailsWhole) {
    const auto info = ShareWire::readInfo(ShareWire::parse(R"({"title":"T","artist":"A"})"));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->links.empty());
    EXPECT_TRUE(
        ShareWire::readInfo(ShareWire::parse(R"({"title":"T","artist":"A","links":null})")));
    // Missing or null links mean an empty list, but one entry with two of its three fields fails
    // the whole info instead of being skipped.
    EXPECT_FALSE(ShareWire::readInfo(
        ShareWire::parse(R"({"title":"T","artist":"A","links":[{"service":"s","url":"u"}]})")));
    EXPECT_FALSE(ShareWire::readInfo(ShareWire::parse(R"({"title":"T","artist":"A","links":{}})")));
    // Bytes that are not UTF-8 are read with replacements, not refused.
    const auto repaired =
        ShareWire::readInfo(ShareWire::parse("{\"title\":\"a\xff\",\"artist\":\"\xc0\"}"));
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->title, "a\xEF\xBF\xBD");
    // 0xC0 would open a two-byte sequence, yet that byte alone is replaced. The quote after it has
    // to survive, or the string would not end and the JSON would not parse.
    EXPECT_EQ(repaired->artist, "\xEF\xBF\xBD");
    // Deep nesting and junk are no JSON object, and no crash.
    EXPECT_FALSE(ShareWire::readInfo(ShareWire::parse(std::string(100000, '['))));
    EXPECT_FALSE(ShareWire::readInfo(ShareWire::parse("<html><body>502</body></html>")));
}

TEST(ShareRecords, SubjectSentencesAndQueries) {
    using S = ShareSubject;
    // The query is title, one space, artist, with nothing trimmed: "Hey" with an empty artist
    // gives "Hey " and " Blue " with "Ann" gives " Blue  Ann". The song's album stays out of it,
    // and an artist's query is the name alone.
    const struct {
        S subject;
        const char* query;
        const char* notFound;
        const char* noLink;
        const char* wrong;
        const char* title;
    } cases[] = {
        {S{S::Song{"Hey", "", "LP"}}, "Hey ", "We couldn't find this track on a streaming service.",
         "We found the track, but couldn't build its link just now.", "Wrong track? Search for it",
         "Find the right track"},
        {S{S::Album{" Blue ", "Ann", 3}}, " Blue  Ann",
         "We couldn't find this album on a streaming service.",
         "We found the album, but couldn't build its link just now.", "Wrong album? Search for it",
         "Find the right album"},
        {S{S::Artist{"Ann"}}, "Ann", "We couldn't find this artist on a streaming service.",
         "We found the artist, but couldn't build its link just now.",
         "Wrong artist? Search for it", "Find the right artist"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.query);
        EXPECT_EQ(row.subject.defaultQuery(), row.query);
        EXPECT_EQ(row.subject.notFoundMessage(), row.notFound);
        EXPECT_EQ(row.subject.foundButNoLinkMessage(), row.noLink);
        EXPECT_EQ(row.subject.wrongPrompt(), row.wrong);
        EXPECT_EQ(row.subject.searchTitle(), row.title);
    }
}

TEST(ShareRecords, ChoicesTitleTheirCandidates) {
    // Title and address are fixed to "T" and "u" in both helpers, so the loop can check title()
    // and id() alike for every row.
    const auto song = [](std::string artist, std::optional<std::string> album) {
        return ShareChoice{ShareCandidate{"T", std::move(artist), std::move(album), "w", "u"}};
    };
    const auto catalog = [](ShareKind kind, std::optional<std::string> artist,
                            std::optional<int64_t> year) {
        return ShareChoice{CatalogCandidate{kind, "T", std::move(artist), {}, "u", year, {}}};
    };
    // A subtitle joins its non-empty parts with a middle dot: artist and album for a song, artist
    // and year for an album. An empty part counts as absent, so no dot is left dangling. An artist
    // choice reads "Artist" whatever name or year it carries.
    const struct {
        ShareChoice choice;
        const char* subtitle;
        bool isArtist;
    } cases[] = {
        {song("Ann", std::nullopt), "Ann", false},
        {song("", "LP"), "LP", false},
        {song("", ""), "", false},
        {song("Ann", "LP"), "Ann \u00b7 LP", false},
        {song(" ", "LP"), "  \u00b7 LP", false}, // blanks are characters
        {catalog(ShareKind::Album, std::nullopt, 1999), "1999", false},
        {catalog(ShareKind::Album, "Ann", 1999), "Ann \u00b7 1999", false},
        {catalog(ShareKind::Album, "", std::nullopt), "", false},
        {catalog(ShareKind::Artist, "Ann", 1999), "Artist", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.subtitle);
        EXPECT_EQ(row.choice.subtitle(), row.subtitle);
        EXPECT_EQ(row.choice.isArtist(), row.isArtist);
        EXPECT_EQ(row.choice.title(), "T");
        EXPECT_EQ(row.choice.id(), "u");
    }
    // Same identity, different kinds: never equal.
    const ShareChoice a{ShareCandidate{"T", "A", {}, {}, "u"}};
    const ShareChoice b{CatalogCandidate{ShareKind::Album, "T", "A", {}, "u", {}, {}}};
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.artworkUrl(), std::nullopt);
}

} // namespace
} // namespace vorrata
