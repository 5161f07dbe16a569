/*
 * Runs whole lyrics passes over a temporary library database, with the online service, sidecar
 * files, clock and sleeping replaced by the fixture's fields. A test adds songs, sets answers and
 * sidecars, calls run(), then reads what the callbacks recorded and what the database holds. Those
 * records pile up from one run to the next, so a test that runs twice clears the ones it compares.
 * Two reader wrappers at the end count the candidates handed out or make a single read fail.
 */
#include "lyrics/LyricsPass.h"

#include "base/Log.h"
#include "database/DesktopLibraryReader.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LyricsReadStore.h"
#include "database/LyricsStore.h"
#include "library/RandomSource.h"
#include "support/LibraryFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace vorrata {
namespace {

using namespace std::chrono_literals;
// The pass takes this as its clock, so a stored check time can be compared exactly.
constexpr int64_t kNow = 1700000000;
// Differs from the retry waits the tests expect, so an entry in sleeps can be told apart as a gap
// or a retry.
constexpr std::chrono::nanoseconds kGap = 350ms;

// Has timed text only and no plain text. The duration is 200 seconds.
LRCLIBRecord timedRecord(int64_t id) {
    return {id, "T", "A", std::nullopt, 200, false, std::nullopt, "[00:01.00]online"};
}

class LyricsPassTest : public testing::Test {
protected:
    // Songs "s00", "s01" ... in id order, each with title "T<n>".
    void addSongs(int count) {
        // All songs go in with one write. The title is "T" plus the id, which the look-up in run()
        // relies on to get the id back.
        writer.write([&](WriteTransaction& tx) {
            for (int i = 0; i < count; ++i) {
                const std::string id = name(i);
                test::insertSong(tx,
                                 {.id = id, .title = "T" + id, .filePath = "/m/" + id + ".mp3"});
            }
        });
    }
    // Pads to two digits, so text order matches number order up to s99; s100 would sort between
    // s10 and s11. Tests that compare the order of look-ups use fewer than ten songs.
    static std::string name(int i) { return (i < 10 ? "s0" : "s") + std::to_string(i); }
    void sql(const std::string& statement) {
        writer.write([&](WriteTransaction& tx) { tx.exec(statement); });
    }

    // The service's answer per song id; songs not listed are not found.
    std::map<std::string, std::vector<LRCLIBLookup>> answers;
    // Called within a look-up, after the id is recorded and before the answer is picked. Tests use
    // it to change the library, the queue or the stop state while a song is in hand.
    std::function<void(const std::string&)> onLookup;
    std::vector<std::string> lookedUp;
    // Maps the audio file's path, not a song id, to the sidecar's text.
    std::map<std::string, std::string> sidecars;
    // The waits the pass asked for, in order. They are recorded and not slept, so even a long
    // retry costs no time.
    std::vector<std::chrono::nanoseconds> sleeps;
    std::vector<std::string> resolvedIds;
    std::vector<int64_t> doneCounts;
    std::optional<int64_t> reportedTotal;
    bool lookupOn = true;
    // A stop request cannot be taken back, so after one, further runs in the same test would start
    // out stopped.
    std::stop_source stop;
    LyricsPriorityQueue queue;
    // The reads the pass makes; nullptr: the library's lyrics reads.
    LyricsCandidateReader* candidates = nullptr;

    // Builds a new pass from the fixture's current fields and blocks until it ends. The queue,
    // answers and records belong to the fixture and carry over to the next run.
    LyricsPassEnding run() {
        auto random = makeSeededRandom(7);
        LyricsLookup lookup;
        // Left empty when look-ups are off; an empty function is how the pass is told not to ask
        // the service.
        if (lookupOn) {
            lookup = [this](LyricsLookupQuery query) -> QCoro::Task<LRCLIBLookup> {
                // Strips the leading "T" from the title, so "Ts03" gives "s03".
                const std::string id = query.title.substr(1);
                lookedUp.push_back(id);
                if (onLookup) {
                    onLookup(id);
                }
                // The subscript adds an empty list for an unlisted song, which then counts as not
                // found.
                auto& list = answers[id];
                if (list.empty()) {
                    co_return LRCLIBLookup{LRCLIBLookup::NotFound{}};
                }
                LRCLIBLookup answer = list.front();
                // Takes answers off the front but keeps the last one, which repeats for as long as
                // the song is asked about. A single entry therefore answers every request.
                if (list.size() > 1) {
                    list.erase(list.begin());
                }
                co_return answer;
            };
        }
        LyricsPass pass({
            .results = writer,
            .reader = candidates != nullptr ? *candidates : lyricsReads,
            .readSidecar = [this](const std::string& path) -> std::optional<std::string> {
                const auto it = sidecars.find(path);
                return it == sidecars.end() ? std::nullopt : std::optional<std::string>(it->second);
            },
            .lookup = lookup,
            .requestGap = kGap,
            .sleep = [this](std::chrono::nanoseconds wait, std::stop_token) -> QCoro::Task<void> {
                sleeps.push_back(wait);
                co_return;
            },
            .now = [] { return kNow; },
            .random = *random,
        });
        // The callbacks are coroutines because the pass awaits them; these ones finish without
        // suspending.
        LyricsPassEvents events{
            .total = [this](int64_t count) -> QCoro::Task<void> {
                reportedTotal = count;
                co_return;
            },
            .done = [this](int64_t count) -> QCoro::Task<void> {
                doneCounts.push_back(count);
                co_return;
            },
            .resolved = [this](std::string id) -> QCoro::Task<void> {
                resolvedIds.push_back(std::move(id));
                co_return;
            },
        };
        // Blocks until the pass has finished. The pass, the events and the random source are
        // locals that the task uses, so it must not outlive this call.
        return QCoro::waitFor(pass.run(queue, events, stop.get_token()));
    }

    // Members are initialised in the order declared, and each needs one before it: the path needs
    // the directory, the writer and reader need the path, and lyricsReads needs the reader.
    QTemporaryDir dir;
    std::string path = dir.filePath("vorrata.db").toStdString();
    DesktopLibraryWriter writer{path};
    DesktopLibraryReader reader{DesktopLibraryReader::unowned, path};
    LyricsReadStore lyricsReads{reader};
};

TEST_F(LyricsPassTest, ATimedSidecarIsStoredWithoutARequestOrAGap) {
    addSongs(1);
    sidecars["/m/s00.mp3"] = "[00:01.00]side";
    EXPECT_EQ(run(), LyricsPassEnding::Finished);
    const auto stored = LyricsReadStore(reader).storedLyrics("s00");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->synced, "[00:01.00]side");
    EXPECT_EQ(stored->source, LyricsSource::Sidecar);
    EXPECT_EQ(stored->checkedAt, kNow);
    EXPECT_TRUE(lookedUp.empty());
    // The gap follows a request to the service, so a song settled locally must not cost one.
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(resolvedIds, std::vector<std::string>{"s00"});
    EXPECT_EQ(reportedTotal, 1);
    EXPECT_EQ(doneCounts, std::vector<int64_t>{1});
}

TEST_F(LyricsPassTest, PlainTagTextIsUncheckedWithLookupsOffAndCheckedAfterANotFound) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "lookup on" : "lookup off");
        // Clears both tables so the second round starts with the same new song and no stored row.
        sql("DELETE FROM songs; DELETE FROM song_lyrics");
        addSongs(1);
        sql("UPDATE songs SET lyrics = 'tag words'");
        lookupOn = on;
        lookedUp.clear();
        sleeps.clear();
        EXPECT_EQ(run(), LyricsPassEnding::Finished);
        const auto stored = LyricsReadStore(reader).storedLyrics("s00");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->plain, "tag words");
        EXPECT_EQ(stored->source, LyricsSource::File);
        // A check time of 0 marks text the service has not been asked about. Once it has answered
        // not found, the tag's text stays and gets the real time.
        EXPECT_EQ(stored->checkedAt, on ? kNow : 0);
        EXPECT_EQ(lookedUp.size(), on ? 1u : 0u);
        EXPECT_EQ(sleeps, on ? std::vector{kGap} : std::vector<std::chrono::nanoseconds>{});
    }
}

TEST_F(LyricsPassTest, NothingLocalWithLookupsOffWritesNothingButCountsTheSong) {
    addSongs(3);
    lookupOn = false;
    EXPECT_EQ(run(), LyricsPassEnding::Finished);
    // A song with nothing to store still counts as done, otherwise progress would stop short of
    // the total; resolved is reported only for songs whose lyrics were stored.
    EXPECT_EQ(doneCounts, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_TRUE(resolvedIds.empty());
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("s00"), std::nullopt);
}

TEST_F(LyricsPassTest, SixRateLimitsGiveFiveStretchedWaitsThenAFailure) {
    addSongs(2);
    // Seven answers are more than the six the pass may use, so a seventh request would show up in
    // the count below.
    answers["s00"] = std::vector<LRCLIBLookup>(7, {LRCLIBLookup::RetryAfter{10}});
    answers["s01"] = {{LRCLIBLookup::Found{timedRecord(5)}}};
    EXPECT_EQ(run(), LyricsPassEnding::Finished);
    EXPECT_EQ(std::count(lookedUp.begin(), lookedUp.end(), "s00"), 6);
    // Five waits between the six requests for s00, then one gap after s00 and one after s01.
    ASSERT_EQ(sleeps.size(), 5u + 1u + 1u);
    for (size_t i = 0; i < 5; ++i) {
        // Each wait is the 10 seconds asked for, stretched by a random factor: at least 10 s, at
        // most 10 × 1.3 = 13 s.
        EXPECT_GE(sleeps[i], 10s);
        EXPECT_LE(sleeps[i], 13s);
    }
    EXPECT_EQ(sleeps[5], kGap);
    // Running out of retries is a failure, not a not-found, so no row is written for s00.
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("s00"), std::nullopt);
    EXPECT_EQ(resolvedIds, std::vector<std::string>{"s01"});
}

TEST_F(LyricsPassTest, RateLimitWaitsAreBoundedWhateverTheServiceSays) {
    // The wait is seconds times factor, kept between 0 and 3600 s: 10 × 1.3 gives 13 s, while 1e12
    // and infinity give the hour. NaN cannot be compared with a bound and gives 60 s instead.
    const struct {
        double seconds, factor;
        std::chrono::nanoseconds wait;
    } rows[] = {
        {10, 1.0, 10s},
        {10, 1.3, 13s},
        {1e12, 1.3, 3600s},
        {std::numeric_limits<double>::infinity(), 1.0, 3600s},
        {std::numeric_limits<double>::quiet_NaN(), 1.0, 60s},
        {-5, 1.2, 0s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(LyricsPass::retryWait(row.seconds, row.factor), row.wait);
    }
}

TEST_F(LyricsPassTest, OnlyASongFoundOnlineBreaksAStreakOfFailures) {
    const LRCLIBLookup failed{LRCLIBLookup::Failed{}};
    const LRCLIBLookup found{LRCLIBLookup::Found{timedRecord(1)}};
    // Four failures, a song settled from its sidecar, one more failure: given up.
    addSongs(8);
    // Leaves out 4, the song with the sidecar. It does not reset the streak, so s05 is the fifth
    // failure and ends the pass before s06 and s07 are asked about.
    for (int i : {0, 1, 2, 3, 5, 6, 7}) {
        answers[name(i)] = {failed};
    }
    sidecars["/m/s04.mp3"] = "[00:01.00]side";
    EXPECT_EQ(run(), LyricsPassEnding::GaveUp);
    EXPECT_EQ(lookedUp, (std::vector<std::string>{"s00", "s01", "s02", "s03", "s05"}));
    // Four failed songs and the sidecar's song make 5; the failure that ends the pass is not
    // counted.
    EXPECT_EQ(doneCounts.back(), 5);

    // Four failures, a song found online, four more failures: the pass carries on.
    sql("DELETE FROM songs; DELETE FROM song_lyrics");
    addSongs(9);
    sidecars.clear();
    lookedUp.clear();
    doneCounts.clear();
    // Puts the found song in the middle, so neither side has more than four failures in a row and
    // all nine songs are asked about.
    for (int i = 0; i < 9; ++i) {
        answers[name(i)] = {i == 4 ? found : failed};
    }
    EXPECT_EQ(run(), LyricsPassEnding::Finished);
    EXPECT_EQ(lookedUp.size(), 9u);
    EXPECT_EQ(doneCounts.back(), 9);
}

TEST_F(LyricsPassTest, ASongThatChangesWhileResolvedIsRequeuedOnce) {
    addSongs(3);
    int changes = 0;
    // Changes the row after the pass has read the song and before it stores the result, which is
    // when an answer may no longer fit. The limit of two leaves the song unchanged for any third
    // look-up, whose result would then be stored and fail the check below.
    onLookup = [&](const std::string& id) {
        if (id == "s00" && changes < 2) {
            ++changes;
            sql("UPDATE songs SET durationMs = durationMs + 1 WHERE id = 's00'");
        }
    };
    for (int i = 0; i < 3; ++i) {
        answers[name(i)] = {{LRCLIBLookup::Found{timedRecord(i)}}};
    }
    EXPECT_EQ(run(), LyricsPassEnding::Finished);
    // Resolved again at once from fresh data; after its second change it is left for later.
    EXPECT_EQ(lookedUp, (std::vector<std::string>{"s00", "s00", "s01", "s02"}));
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("s00"), std::nullopt);
    EXPECT_EQ(resolvedIds, (std::vector<std::string>{"s01", "s02"}));
    // done passes total: the requeued song counts twice.
    EXPECT_EQ(reportedTotal, 3);
    // s00 counts twice, and s01 and s02 once each: 4 against a total of 3.
    EXPECT_EQ(doneCounts.back(), 4);
}

TEST_F(LyricsPassTest, APushedIdIsServedNextAndOneWithoutNeedIsDropped) {
    addSongs(6);
    writer.write(
        [](WriteTransaction& tx) { LyricsStore::saveUserLyrics(tx, "s04", "mine", kNow); });
    // Pushes while s00 is in hand: s04 already has the user's lyrics, s03 needs some, and no song
    // has the id "missing".
    onLookup = [&](const std::string& id) {
        if (id == "s00") {
            queue.push({"s04", "s03", "missing"});
        }
    };
    EXPECT_EQ(run(), LyricsPassEnding::Finished);
    // s03 jumps ahead of s01 and is not asked about again when the pages reach it. The two dropped
    // ids are not counted, which leaves five songs done.
    EXPECT_EQ(lookedUp, (std::vector<std::string>{"s00", "s03", "s01", "s02", "s05"}));
    EXPECT_EQ(doneCounts.back(), 5);
    EXPECT_TRUE(queue.isEmpty());
}

// The library's reads, counting the candidates the pages hand out.
class CountingReader final : public LyricsCandidateReader {
public:
    explicit CountingReader(LyricsCandidateReader& inner) : mInner(inner) {}

    LyricsCandidatePage
    lyricsCandidates(int64_t now, int64_t limit, bool devicesFirst, bool lookupEnabled,
                     const std::optional<LyricsCandidatePlace>& after) override {
        auto page = mInner.lyricsCandidates(now, limit, devicesFirst, lookupEnabled, after);
        // Counts what each page returns, so a song returned by two pages counts twice.
        handedOut += std::ssize(page.candidates);
        return page;
    }
    int64_t lyricsCandidateCount(int64_t now, bool lookupEnabled) override {
        return mInner.lyricsCandidateCount(now, lookupEnabled);
    }
    bool needsLyrics(const std::string& songId, int64_t now, bool lookupEnabled) override {
        return mInner.needsLyrics(songId, now, lookupEnabled);
    }
    std::optional<LyricsCandidate> lyricsCandidate(const std::string& songId) override {
        return mInner.lyricsCandidate(songId);
    }

    int64_t handedOut = 0;

private:
    // Not owned; the wrapped reader must outlive this one.
    LyricsCandidateReader& mInner;
};

TEST_F(LyricsPassTest, EachSweepReadsEverySongOnceThoughTheSongsStayCandidates) {
    // Nothing of their own can be stored for these songs, so each stays a candidate after it is
    // settled; a page that started again from the first song would hand the settled ones out
    // again, and a pass over a large library would read it over and over.
    addSongs(230);
    for (const bool lookup : {false, true}) {
        SCOPED_TRACE(lookup);
        lookupOn = lookup;
        doneCounts.clear();
        CountingReader counting(lyricsReads);
        // The reader lives only for this round of the loop, so the pointer has to be set anew
        // before each run.
        candidates = &counting;
        EXPECT_EQ(run(), LyricsPassEnding::Finished);
        // One report per song even with two sweeps: a song the local sweep leaves for the service
        // is not counted until it has been asked about.
        EXPECT_EQ(doneCounts.size(), 230u);
        // With look-ups, the songs' own lyrics are swept first, then the service is asked.
        EXPECT_EQ(counting.handedOut, lookup ? 460 : 230);
    }
    // Not cleared between the rounds: the first adds nothing, so all 230 come from the second.
    EXPECT_EQ(lookedUp.size(), 230u);
}

TEST_F(LyricsPassTest, ACancelledPassWritesNothingForTheSongInHand) {
    addSongs(2);
    answers["s00"] = {{LRCLIBLookup::Found{timedRecord(1)}}};
    // The service still returns a usable record after the stop, so the empty database below shows
    // that the pass checks for a stop before storing.
    onLookup = [&](const std::string&) { stop.request_stop(); };
    EXPECT_EQ(run(), LyricsPassEnding::Cancelled);
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("s00"), std::nullopt);
    EXPECT_TRUE(doneCounts.empty());
    EXPECT_EQ(lookedUp.size(), 1u);
}

// The library's reads with one of them failing once, as a locked or damaged file would make it:
// a read of the local sweep (lookups off) or of the sweep that asks the service.
class FailingOnceReader final : public LyricsCandidateReader {
public:
    enum class Read { Page, Count, Needs };
    // The empty default id suits Page and Count, which concern no single song; Needs fails only
    // for the id given here.
    FailingOnceReader(LyricsCandidateReader& inner, Read read, std::string songId = {},
                      bool lookupSweep = true)
        : mInner(inner), mRead(read), mSongId(std::move(songId)), mLookupSweep(lookupSweep) {}

    LyricsCandidatePage
    lyricsCandidates(int64_t now, int64_t limit, bool devicesFirst, bool lookupEnabled,
                     const std::optional<LyricsCandidatePlace>& after) override {
        failOnce(Read::Page, {}, lookupEnabled);
        return mInner.lyricsCandidates(now, limit, devicesFirst, lookupEnabled, after);
    }
    int64_t lyricsCandidateCount(int64_t now, bool lookupEnabled) override {
        failOnce(Read::Count, {}, lookupEnabled);
        return mInner.lyricsCandidateCount(now, lookupEnabled);
    }
    bool needsLyrics(const std::string& songId, int64_t now, bool lookupEnabled) override {
        failOnce(Read::Needs, songId, lookupEnabled);
        return mInner.needsLyrics(songId, now, lookupEnabled);
    }
    std::optional<LyricsCandidate> lyricsCandidate(const std::string& songId) override {
        return mInner.lyricsCandidate(songId);
    }

private:
    void failOnce(Read read, const std::string& songId, bool lookupEnabled) {
        // The kind of read, the song and the sweep must all match, so reads of the other sweep
        // pass through without using up the failure.
        if (!mFailed && read == mRead && songId == mSongId && lookupEnabled == mLookupSweep) {
            // Set before the throw, which leaves the function; otherwise each later matching read
            // would fail too.
            mFailed = true;
            throw std::runtime_error("disk I/O error");
        }
    }

    LyricsCandidateReader& mInner;
    Read mRead;
    std::string mSongId;
    bool mLookupSweep;
    bool mFailed = false;
};

// Each failed read says in one line what was read and why it failed, and the pass goes on: a
// song whose read failed is dropped where it was read and comes again with a later page.
TEST_F(LyricsPassTest, AFailedReadIsLoggedAndThePassGoesOn) {
    using Read = FailingOnceReader::Read;
    const struct {
        const char* name;
        Read read;
        const char* songId;
        bool queued;
        // The expected order shows what a failure costs. A failed page ends the asking sweep with
        // no requests, a failed song moves behind the others, and a failed queued song goes back
        // to its usual place.
        std::vector<std::string> lookedUp;
        std::string line;
        // Last and with a default, so only the two local-sweep cases need to name it.
        bool lookupSweep = true;
    } cases[] = {
        {"count",
         Read::Count,
         "",
         false,
         {"s00", "s01", "s02"},
         "[LyricsPass] counting the songs without lyrics failed: disk I/O error"},
        {"page",
         Read::Page,
         "",
         false,
         {},
         "[LyricsPass] reading a page of songs without lyrics failed: disk I/O error"},
        {"song of the page",
         Read::Needs,
         "s01",
         false,
         {"s00", "s02", "s01"},
         "[LyricsPass] reading song s01 failed; dropping it: disk I/O error"},
        {"queued song",
         Read::Needs,
         "s02",
         true,
         {"s00", "s01", "s02"},
         "[LyricsPass] reading queued song s02 failed; dropping it: disk I/O error"},
        // A failed read while the songs' own lyrics are taken leaves the look-ups be.
        {"page of the local sweep",
         Read::Page,
         "",
         false,
         {"s00", "s01", "s02"},
         "[LyricsPass] reading a page of songs without lyrics failed: disk I/O error",
         false},
        {"song of the local sweep",
         Read::Needs,
         "s01",
         false,
         {"s00", "s01", "s02"},
         "[LyricsPass] reading song s01 failed; dropping it: disk I/O error",
         false},
    };
    addSongs(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows stored by the case before would keep songs from being candidates, so each case
        // starts with none.
        writer.write([](WriteTransaction& tx) { tx.exec("DELETE FROM song_lyrics"); });
        FailingOnceReader failing(lyricsReads, c.read, c.songId, c.lookupSweep);
        candidates = &failing;
        lookedUp.clear();
        if (c.queued) {
            // Pushed before the run, so the queued id is read ahead of the first page's songs.
            queue.push({c.songId});
        }
        LogCapture capture;
        EXPECT_EQ(run(), LyricsPassEnding::Finished);
        EXPECT_EQ(lookedUp, c.lookedUp);
        // Compares the whole log, so a second line or a repeated failure also fails the case.
        EXPECT_EQ(capture.lines(), (std::vector<std::string>{c.line}));
    }
    EXPECT_EQ(reportedTotal, 3) << "the last pass counted again";
}

} // namespace
} // namespace vorrata
