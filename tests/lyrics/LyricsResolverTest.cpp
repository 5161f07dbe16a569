/*
 * Runs the lyrics resolver against stubbed sources and checks both the resolution it returns and
 * the lookup queries it makes. A scene supplies the sidecar text, the embedded tag and the
 * lookup's answer; one helper turns it into the resolver's two callbacks, waits for the coroutine
 * and hands back the result with the recorded queries. The tests cover precedence, the form of a
 * query, and songs that must not be looked up.
 */
#include "lyrics/LyricsResolver.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <map>

namespace vorrata {
namespace {

using Resolution = LyricsResolution;
constexpr const char* kTimed = "[00:01.00]la la";

struct Scene {
    std::optional<std::string> sidecar;
    std::optional<std::string> tag;
    std::optional<LRCLIBLookup> answer; // absent: lookups off
};

struct Outcome {
    Resolution resolution;
    std::vector<LyricsLookupQuery> queries;
};

// An empty songId selects the default song, so a test with its own candidate must set one or lose
// its other fields too. The tag comes from the scene, whatever `embedded` held before.
Outcome resolve(const Scene& setup, LyricsCandidate candidate = {}) {
    if (candidate.songId.empty()) {
        candidate = {"s", "/music/a/Song.flac", "Song", "Artist", "Album", 215500, std::nullopt};
    }
    candidate.embedded = setup.tag;
    // Shared ownership lets the test and each copy of the lookup closure use one list; with a
    // vector captured by value, the test's own would stay empty.
    auto queries = std::make_shared<std::vector<LyricsLookupQuery>>();
    LyricsLookup lookup;
    if (setup.answer) {
        lookup = [queries,
                  answer = *setup.answer](LyricsLookupQuery query) -> QCoro::Task<LRCLIBLookup> {
            queries->push_back(std::move(query));
            co_return answer;
        };
    }
    std::vector<std::string> asked;
    LyricsResolver resolver(
        [&](const std::string& path) {
            asked.push_back(path);
            return setup.sidecar;
        },
        lookup);
    // Braced initialisers run left to right, so the queries are copied only after the wait has
    // finished. In the other order the copy would be empty.
    Outcome outcome{QCoro::waitFor(resolver.resolve(candidate)), *queries};
    // The sidecar is asked for exactly once, with the song's own path, even where the tag or the
    // lookup supplies the answer.
    EXPECT_EQ(asked, std::vector<std::string>{candidate.filePath});
    return outcome;
}

// Takes synced before plain, while the record is initialised with plain before synced. Both have
// the same type, so a swap would still compile.
LRCLIBRecord record(bool instrumental, std::optional<std::string> synced,
                    std::optional<std::string> plain) {
    return {99, "Song", "Artist", "Album", 215, instrumental, std::move(plain), std::move(synced)};
}

TEST(LyricsResolver, PrecedenceAndTheMappingOfEveryAnswer) {
    const std::nullopt_t none = std::nullopt;
    const LRCLIBLookup foundTimed{LRCLIBLookup::Found{record(false, kTimed, "la la")}};
    const LRCLIBLookup foundInstrumental{LRCLIBLookup::Found{record(true, kTimed, "x")}};
    // A record was found but holds no usable text, so its rows expect the same resolutions as
    // those for `notFound`.
    const LRCLIBLookup foundEmpty{LRCLIBLookup::Found{record(false, "", none)}};
    const LRCLIBLookup notFound{LRCLIBLookup::NotFound{}};
    const LRCLIBLookup failed{LRCLIBLookup::Failed{}};
    const LRCLIBLookup retry{LRCLIBLookup::RetryAfter{7.5}};
    auto store = [](LyricsStatus status, std::optional<std::string> synced,
                    std::optional<std::string> plain, LyricsSource source,
                    std::optional<int64_t> id) {
        return Resolution{Resolution::Store{status, synced, plain, source, id}};
    };
    auto local = [](std::string text, LyricsSource source, LocalPlainReason reason) {
        return Resolution{Resolution::LocalPlain{text, source, reason}};
    };
    // Rows with timed local text also supply a lookup answer, so `asks` being false there shows
    // that the lookup was skipped, not switched off. Plain local text does not stop the lookup: it
    // is the fallback, and its reason says whether lookups were off, found nothing or failed. A
    // rate limit returns its delay even when a tag text is there.
    const struct {
        const char* name;
        Scene setup;
        Resolution expected;
        bool asks;
    } rows[] = {
        {"timed sidecar wins over timed tag",
         {kTimed, "[00:02.00]tag", foundTimed},
         store(LyricsStatus::Found, kTimed, none, LyricsSource::Sidecar, none),
         false},
        {"timed tag",
         {"plain sidecar", kTimed, foundTimed},
         store(LyricsStatus::Found, kTimed, none, LyricsSource::File, none),
         false},
        {"plain tag before plain sidecar, lookup off",
         {"side words", "tag words", none},
         local("tag words", LyricsSource::File, LocalPlainReason::LookupOff),
         false},
        {"plain sidecar alone, lookup off",
         {"side words", none, none},
         local("side words", LyricsSource::Sidecar, LocalPlainReason::LookupOff),
         false},
        {"empty texts count as none", {"", "", none}, Resolution{Resolution::Failed{}}, false},
        {"blank tag text is kept untrimmed",
         {none, "   ", none},
         local("   ", LyricsSource::File, LocalPlainReason::LookupOff),
         false},
        {"found timed",
         {none, "tag words", foundTimed},
         store(LyricsStatus::Found, kTimed, "la la", LyricsSource::Lrclib, 99),
         true},
        {"found instrumental",
         {none, none, foundInstrumental},
         store(LyricsStatus::Instrumental, none, none, LyricsSource::Lrclib, 99),
         true},
        {"found without lyrics, local text",
         {none, "tag words", foundEmpty},
         local("tag words", LyricsSource::File, LocalPlainReason::NotFound),
         true},
        {"found without lyrics, nothing local",
         {none, none, foundEmpty},
         Resolution{Resolution::NotFound{}},
         true},
        {"not found, local text",
         {"side", none, notFound},
         local("side", LyricsSource::Sidecar, LocalPlainReason::NotFound),
         true},
        {"not found, nothing local",
         {none, none, notFound},
         Resolution{Resolution::NotFound{}},
         true},
        {"failed, local text",
         {none, "tag", failed},
         local("tag", LyricsSource::File, LocalPlainReason::LookupFailed),
         true},
        {"failed, nothing local", {none, none, failed}, Resolution{Resolution::Failed{}}, true},
        {"rate limit ignores local text",
         {none, "tag", retry},
         Resolution{Resolution::RetryAfter{7.5}},
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto outcome = resolve(row.setup);
        EXPECT_EQ(outcome.resolution, row.expected);
        // At most one query: a failed or rate-limited answer is not retried within one resolve.
        EXPECT_EQ(outcome.queries.size(), row.asks ? 1u : 0u);
    }
}

TEST(LyricsResolver, AsksWithRoundedSecondsAndNoEmptyAlbum) {
    const LRCLIBLookup notFound{LRCLIBLookup::NotFound{}};
    // Milliseconds round to the nearest second, halves up: 215500 gives 216, 215499 gives 215 and
    // 999 gives 1. A zero duration is still asked with 0.
    const struct {
        const char* album;
        int64_t durationMs;
        LyricsLookupQuery query;
    } rows[] = {
        {"Album", 215500, {"T", "A", "Album", 216}},
        {"", 215499, {"T", "A", std::nullopt, 215}},
        {"", 0, {"T", "A", std::nullopt, 0}},
        {"X", 999, {"T", "A", "X", 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.durationMs);
        const auto outcome =
            resolve({std::nullopt, std::nullopt, notFound},
                    {"s", "/m/T.mp3", "T", "A", row.album, row.durationMs, std::nullopt});
        ASSERT_EQ(outcome.queries.size(), 1u);
        EXPECT_EQ(outcome.queries[0], row.query);
    }
}

TEST(LyricsResolver, ASongWithoutTitleOrArtistIsNeverAsked) {
    const LRCLIBLookup failed{LRCLIBLookup::Failed{}};
    // Blank counts as missing, including the ideographic space U+3000, which a trim limited to
    // ASCII would leave in place.
    for (const auto& [title, artist] : std::vector<std::pair<std::string, std::string>>{
             {"", "A"}, {"T", ""}, {" \t", "A"}, {"T", "\u3000"}}) {
        SCOPED_TRACE(title + "|" + artist);
        const LyricsCandidate candidate{"s", "/m/x.mp3", title, artist, "Al", 1000, std::nullopt};
        auto outcome = resolve({std::nullopt, std::nullopt, failed}, candidate);
        // The lookup would answer Failed, so the resolution alone could not tell a skipped query
        // from a failed one. The empty list does, as does the reason LookupOff below.
        EXPECT_TRUE(outcome.queries.empty());
        EXPECT_EQ(outcome.resolution, Resolution{Resolution::Failed{}});
        outcome = resolve({std::nullopt, "words", failed}, candidate);
        EXPECT_EQ(outcome.resolution,
                  (Resolution{Resolution::LocalPlain{"words", LyricsSource::File,
                                                     LocalPlainReason::LookupOff}}));
    }
}

} // namespace
} // namespace vorrata
