/*
 * Checks the lyrics client: how it classifies answers, which requests it sends, when it falls back
 * from the exact lookup to a search, and how it cleans names and picks the best record. The
 * fixture runs the real transport against a local fake that hands out queued replies in order, so
 * a test queues its replies before it calls the client. The client's sleep function is replaced by
 * one that only notes the wait, which keeps the retry tests fast. The last two tests call the
 * static text and matching functions without a server.
 */
#include "lyrics/LRCLIBClient.h"

#include "net/QtHttpTransport.h"

#include "fakes/FakeHttpServer.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace vorrata {

// GoogleTest finds this function through the namespace of its argument, so it has to stand in
// vorrata itself; inside the unnamed namespace below it would not be found and failures would
// print raw bytes.
void PrintTo(const LRCLIBLookup& lookup, std::ostream* out) {
    if (const auto* found = std::get_if<LRCLIBLookup::Found>(&lookup.value)) {
        *out << "found " << found->record.id;
    } else if (const auto* wait = std::get_if<LRCLIBLookup::RetryAfter>(&lookup.value)) {
        *out << "retry after " << wait->seconds;
    } else if (std::holds_alternative<LRCLIBLookup::NotFound>(lookup.value)) {
        *out << "not found";
    } else {
        *out << "failed";
    }
}

namespace {

using test::FakeHttpServer;
using test::FakeReply;

// The texts are pasted in without escaping, so they must not contain quotes or backslashes. The
// duration is written with six decimals, 200 as 200.000000, which reads back as the same number.
std::string recordJson(int64_t id, const std::string& track, const std::string& artist,
                       double duration, const std::string& synced = "[00:01.00]la") {
    return R"({"id":)" + std::to_string(id) + R"(,"trackName":")" + track + R"(","artistName":")" +
           artist + R"(","albumName":"Al","duration":)" + std::to_string(duration) +
           R"(,"instrumental":false,"plainLyrics":"la","syncedLyrics":")" + synced + R"("})";
}

FakeReply withHeader(FakeReply reply, QByteArray name, QByteArray value) {
    reply.headers.append(qMakePair(std::move(name), std::move(value)));
    return reply;
}

// Sets the content type explicitly, for the rows where the type alone decides whether a good body
// is accepted.
FakeReply typed(QByteArray body, QByteArray type) {
    FakeReply reply;
    reply.body = std::move(body);
    reply.headers.append(qMakePair(QByteArray("Content-Type"), std::move(type)));
    return reply;
}

FakeReply status(int code) {
    FakeReply reply;
    reply.status = code;
    return reply;
}

class LRCLIBClientTest : public testing::Test {
protected:
    // Runs one lookup to its end with defaults that match the record most rows use, so a test
    // passes only the arguments it is about.
    LRCLIBLookup lookup(std::string title = "Song", std::string artist = "Artist",
                        std::optional<std::string> album = "Album",
                        std::optional<int64_t> duration = 200) {
        return QCoro::waitFor(
            client.lookup(std::move(title), std::move(artist), std::move(album), duration, {}));
    }

    FakeHttpServer fake;
    // The fake is reached over plain http on the local machine, which the transport has to be told
    // to allow.
    QtHttpTransport transport{[this] {
        OnlineServices loopback;
        loopback.allowLoopbackHttp = true;
        return loopback;
    }()};
    std::vector<std::chrono::nanoseconds> sleeps;
    // Built from the transport and the address of the fake, so both have to be declared above it.
    // The sleep function records the wait and finishes at once, so a retry costs no real time but
    // can still be checked.
    LRCLIBClient client{
        transport, fake.url(),
        [this](std::chrono::nanoseconds wait, std::stop_token) -> QCoro::Task<void> {
            sleeps.push_back(wait);
            co_return;
        },
        OnlineServices::defaults().lookupTimeout};
};

// The counterpart of recordJson: the album "Al", the plain lyrics "la" and the instrumental flag
// are fixed in both, so a change in one needs the same change in the other.
LRCLIBLookup found(int64_t id, const std::string& track, const std::string& artist, double duration,
                   const std::string& synced = "[00:01.00]la") {
    return {
        LRCLIBLookup::Found{LRCLIBRecord{id, track, artist, "Al", duration, false, "la", synced}}};
}

// A 429 gives the wait from Retry-After, blanks around it and fractions included; when the header
// is missing, a date, negative or not finite, 60 seconds are used. A 503 is tried once more after
// one second, while 400 and 500 fail at once. A 404 leads on to the search, where an empty list or
// another 404 means not found, but one malformed element fails the whole answer.
TEST_F(LRCLIBClientTest, ClassifiesEveryAnswer) {
    const auto record = QByteArray::fromStdString(recordJson(7, "Song", "Artist", 200));
    const LRCLIBLookup retry60{LRCLIBLookup::RetryAfter{60}};
    const LRCLIBLookup failed{LRCLIBLookup::Failed{}};
    const struct {
        const char* name;
        // Handed out in this order, one for each request the client is expected to make.
        std::vector<FakeReply> replies;
        LRCLIBLookup expected;
        size_t sleeps;
    } rows[] = {
        {"record", {FakeReply::json(record)}, found(7, "Song", "Artist", 200), 0},
        {"json type in any case with charset",
         {typed(record, "Application/JSON; charset=utf-8")},
         found(7, "Song", "Artist", 200),
         0},
        {"html", {typed(record, "text/html")}, failed, 0},
        {"no content type",
         {[&] {
             // The body is the good record and no content type is set, so only the missing header
             // can cause the failure.
             FakeReply r;
             r.body = record;
             return r;
         }()},
         failed,
         0},
        {"undecodable", {FakeReply::json(R"({"id":1.5})")}, failed, 0},
        {"429 without Retry-After", {status(429)}, retry60, 0},
        {"429 padded number",
         {withHeader(status(429), "Retry-After", " 5 ")},
         {LRCLIBLookup::RetryAfter{5}},
         0},
        {"429 fraction",
         {withHeader(status(429), "Retry-After", "2.5")},
         {LRCLIBLookup::RetryAfter{2.5}},
         0},
        {"429 date",
         {withHeader(status(429), "Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT")},
         retry60,
         0},
        {"429 inf", {withHeader(status(429), "Retry-After", "inf")}, retry60, 0},
        {"429 nan", {withHeader(status(429), "Retry-After", "nan")}, retry60, 0},
        {"429 negative", {withHeader(status(429), "Retry-After", "-5")}, retry60, 0},
        {"429 overflowing", {withHeader(status(429), "Retry-After", "1e400")}, retry60, 0},
        {"400", {status(400)}, failed, 0},
        {"500", {status(500)}, failed, 0},
        {"503 then record",
         {status(503), FakeReply::json(record)},
         found(7, "Song", "Artist", 200),
         1},
        {"503 twice", {status(503), status(503)}, failed, 1},
        {"404 then empty search",
         {status(404), FakeReply::json("[]")},
         {LRCLIBLookup::NotFound{}},
         0},
        {"404 then 404", {status(404), status(404)}, {LRCLIBLookup::NotFound{}}, 0},
        {"404 then rate limit",
         {status(404), withHeader(status(429), "Retry-After", "3")},
         {LRCLIBLookup::RetryAfter{3}},
         0},
        {"404 then a malformed element",
         {status(404), FakeReply::json("[" + record + R"(,{"id":2}])")},
         failed,
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Client and sleep log are shared by all rows, so the log has to start empty for each.
        sleeps.clear();
        for (const auto& reply : row.replies) {
            fake.enqueue(reply);
        }
        const size_t before = fake.requests().size();
        EXPECT_EQ(lookup(), row.expected);
        // Exactly as many requests as queued replies: fewer would leave a reply over for the next
        // row, more would mean an unwanted retry or search.
        EXPECT_EQ(fake.requests().size() - before, row.replies.size());
        ASSERT_EQ(sleeps.size(), row.sleeps);
        for (const auto wait : sleeps) {
            EXPECT_EQ(wait, std::chrono::seconds(1));
        }
    }
}

// An empty or absent album is left out, and a duration is sent only within limits: 1 and 3600 go
// out, 0 and 3601 do not. The exact lookup keeps an empty artist as a blank value, while the
// search drops it. Album and duration are not part of the search.
TEST_F(LRCLIBClientTest, SendsOnlyTheQueryPairsThatApply) {
    const struct {
        std::string title, artist;
        std::optional<std::string> album;
        std::optional<int64_t> duration;
        QByteArray get, search;
    } rows[] = {
        {"A & B", "C/D", "", 0, "/api/get?track_name=A%20%26%20B&artist_name=C%2FD",
         "/api/search?track_name=A%20%26%20B&artist_name=C%2FD"},
        {"Sång #1", "Ærø+", std::nullopt, 3601,
         "/api/get?track_name=S%C3%A5ng%20%231&artist_name=%C3%86r%C3%B8%2B",
         "/api/search?track_name=S%C3%A5ng%20%231&artist_name=%C3%86r%C3%B8%2B"},
        {"T", "A", "100%", 1, "/api/get?track_name=T&artist_name=A&album_name=100%25&duration=1",
         "/api/search?track_name=T&artist_name=A"},
        {"T", "", "X", 3600, "/api/get?track_name=T&artist_name=&album_name=X&duration=3600",
         "/api/search?track_name=T"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.get.toStdString());
        const size_t before = fake.requests().size();
        // The 404 makes the client go on to the search, so one call shows both addresses.
        fake.enqueue(status(404));
        fake.enqueue(FakeReply::json("[]"));
        lookup(row.title, row.artist, row.album, row.duration);
        const auto targets = fake.targets();
        // Has to stop the test on failure, because the next lines index into the list.
        ASSERT_EQ(targets.size(), before + 2);
        EXPECT_EQ(targets[before], row.get);
        EXPECT_EQ(targets[before + 1], row.search);
    }
}

// The cleaned title is "song". Record 1 has another title; records 2, 3 and 4 all match within two
// seconds of 200. Record 4 is the closest at 199, yet record 3 wins because it comes earlier.
TEST_F(LRCLIBClientTest, SearchFallbackFindsTheSongUnderItsCleanedNames) {
    const std::string results = "[" + recordJson(1, "Other Song", "Artist", 200) + "," +
                                recordJson(2, "SONG (Live)", "Ártist feat. Guest", 202, "") + "," +
                                recordJson(3, "Song [Remastered]", "ARTIST", 198) + "," +
                                recordJson(4, "Song", "Artist", 199) + "]";
    fake.enqueue(status(404));
    fake.enqueue(FakeReply::json(QByteArray::fromStdString(results)));
    // Record 2 matches first but lacks synced lyrics; record 3 is the first with them.
    EXPECT_EQ(lookup("Song - 2011 Remaster", "Artist", std::nullopt, 200),
              found(3, "Song [Remastered]", "ARTIST", 198));
}

// Here the records keep the order of the answer, 5 before 4, and are not matched or sorted. The
// caller cannot tell a failure from no results: one element with a text as its id empties the
// whole list, just as a 500 does.
TEST_F(LRCLIBClientTest, FreeTextSearchKeepsTheServiceOrderAndIsEmptyOnFailure) {
    fake.enqueue(FakeReply::json(QByteArray::fromStdString("[" + recordJson(5, "B", "X", 1) + "," +
                                                           recordJson(4, "A", "Y", 2) + "]")));
    const auto records = QCoro::waitFor(client.search("rock & roll", {}));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, 5);
    EXPECT_EQ(fake.targets().back(), "/api/search?q=rock%20%26%20roll");

    fake.enqueue(FakeReply::json(
        QByteArray::fromStdString("[" + recordJson(5, "B", "X", 1) + R"(,{"id":"6"}])")));
    EXPECT_TRUE(QCoro::waitFor(client.search("x", {})).empty());
    fake.enqueue(status(500));
    EXPECT_TRUE(QCoro::waitFor(client.search("x", {})).empty());
}

// Bracketed parts, a part after " - " and a guest artist are cut off, case and accents are folded,
// and runs of blanks shrink to one. The guest words count only as whole words, so "Left Feather"
// stays. An apostrophe vanishes without a gap, but a slash becomes a blank. A name that is all
// brackets ends up empty.
TEST(LRCLIBClientText, NormalizeCleansNamesForMatching) {
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"Hello (Live) [2011 Remaster]", "hello"},
        {"Song - Radio Edit", "song"},
        {"Artist feat. Other", "artist"},
        {"Artist Ft Other", "artist"},
        {"Artist featuring Other", "artist"},
        {"Left Feather", "left feather"},
        {"Don't Stop", "dont stop"},
        {"Don\u2019t Stop", "dont stop"},
        {"Beyoncé", "beyonce"},
        {"ÅNGSTRÖM", "angstrom"},
        {"AC/DC", "ac dc"},
        {"  a   b  ", "a b"},
        {"(Intro)", ""},
        {"日本 の歌", "日本 の歌"},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(LRCLIBClient::normalize(row.in), row.out);
    }
}

TEST(LRCLIBClientText, BestMatchWeighsNamesDurationAndSyncedLyrics) {
    // Title, artist and plain lyrics are the same in each record, so only the duration and the
    // synced lyrics can decide between them.
    auto record = [](int64_t id, double duration, std::optional<std::string> synced) {
        return LRCLIBRecord{id, "Song", "Artist", std::nullopt, duration, false, "p", synced};
    };
    // Both records fit equally well, so the synced lyrics decide, although the plain record comes
    // first.
    const std::vector<LRCLIBRecord> plainFirst = {record(1, 200, std::nullopt),
                                                  record(2, 200, "[00:01.00]a")};
    EXPECT_EQ(LRCLIBClient::bestMatch(plainFirst, "Song", "Artist", 200)->id, 2);
    // An empty synced text counts as none, so neither record has an advantage and the first one is
    // taken.
    const std::vector<LRCLIBRecord> noneSynced = {record(1, 200, ""), record(2, 200, std::nullopt)};
    EXPECT_EQ(LRCLIBClient::bestMatch(noneSynced, "Song", "Artist", 200)->id, 1);

    // The allowed difference is two seconds, inclusive: 202.0 against 200 still matches and 202.1
    // does not. Without a wanted duration the check is skipped.
    const std::vector<LRCLIBRecord> longer = {record(1, 202.0, std::nullopt)};
    EXPECT_TRUE(LRCLIBClient::bestMatch(longer, "Song", "Artist", 200));
    EXPECT_TRUE(LRCLIBClient::bestMatch(longer, "Song", "Artist", std::nullopt));
    const std::vector<LRCLIBRecord> tooLong = {record(1, 202.1, std::nullopt)};
    EXPECT_FALSE(LRCLIBClient::bestMatch(tooLong, "Song", "Artist", 200));
    EXPECT_FALSE(LRCLIBClient::bestMatch(longer, "Song", "Other", 200));
    // The title "(Song)" is all brackets and cleans to an empty text, which does not match "song".
    EXPECT_FALSE(LRCLIBClient::bestMatch(longer, "(Song)", "Artist", 200));
}

} // namespace
} // namespace vorrata
