/*
 * Drives the lyrics search sheet against a local fake HTTP server whose handler picks its reply by
 * the query text. Each test builds a sheet pointed at that server, starts a search with `open` or
 * `search`, and runs the event loop until the sheet stops searching. The tests that store a choice
 * also scan a one-song library, hand the sheet its runner before choosing, and read the result
 * back from the database with SQL. Row n of the main answer is the record with id n + 1, which is
 * how a chosen row is matched to the stored text.
 */
#include "../shell/LibraryModelTestSupport.h"

#include "fakes/FakeHttpServer.h"
#include "net/QtHttpTransport.h"
#include "database/LibraryPaths.h"
#include "support/SqliteText.h"
#include "ui/nowplaying/FindLyricsModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;

// The sheet's own kind of transport, counting the answers its searches got: a test waits for an
// answer that changes nothing by that count, not by a time it guesses.
class CountingTransport final : public HttpTransport {
public:
    explicit CountingTransport(const QUrl& base) : mInner(servicesAt(base)) {}

    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop) override {
        // The count goes up only after the inner transport has come back, so it counts finished
        // requests, not sent ones; the fake server's target list gives the sent ones.
        HttpResult result = co_await mInner.send(std::move(request), std::move(stop));
        ++mAnswered;
        co_return result;
    }

    [[nodiscard]] int answered() const { return mAnswered; }

private:
    // Static because it runs while `mInner` is still being built. Only the lyrics address and the
    // loopback setting differ from the defaults.
    static OnlineServices servicesAt(const QUrl& base) {
        OnlineServices services = OnlineServices::defaults();
        services.lrclibBase = base;
        services.allowLoopbackHttp = true;
        return services;
    }

    QtHttpTransport mInner;
    int mAnswered = 0;
};

QString queryOf(const FakeRequest& request) {
    // The request target is only path and query, so a dummy scheme and host make it a full URL
    // that QUrl can parse.
    const QUrl url(QStringLiteral("http://x") + QString::fromUtf8(request.target));
    // Split while still encoded: an ampersand inside the value is %26 here and cannot be taken for
    // the end of the pair.
    const QString encoded = url.query(QUrl::FullyEncoded);
    for (const QString& pair : encoded.split(QLatin1Char('&'))) {
        if (pair.startsWith(QLatin1String("q="))) {
            return QUrl::fromPercentEncoding(pair.mid(2).toUtf8())
                .replace(QLatin1Char('+'), QLatin1Char(' '));
        }
    }
    // A request without a q pair gives an empty string, which the handler answers with an empty
    // list.
    return {};
}

// The four records differ in what they carry: both lyrics plus the instrumental flag, plain only,
// timed only with a null plain text, and no lyrics fields at all. Album names are present, empty
// or absent. All four must still become rows, so changing a record means changing the expected
// columns and the stored ids below.
const char* kRecords = R"json([
  {"id": 1, "trackName": "Blue", "artistName": "Nina", "albumName": "Sky", "duration": 59.5,
   "instrumental": true, "plainLyrics": "la", "syncedLyrics": "[00:01.00]la"},
  {"id": 2, "trackName": "Blue (live)", "artistName": "Nina", "albumName": "", "duration": 0.4,
   "instrumental": false, "plainLyrics": "words", "syncedLyrics": ""},
  {"id": 3, "trackName": "<b>x</b><img src=\"http://127.0.0.1:1/p.png\">", "artistName": "Nina",
   "duration": 754, "instrumental": false, "plainLyrics": null,
   "syncedLyrics": "[00:02.00]<b>timed</b>"},
  {"id": 4, "trackName": "Odd", "artistName": "Nina", "duration": -3, "instrumental": false}
])json";

// Answers by the query text: "Nina Blue" gets the records above, "slow" waits, "stall" never
// answers, anything else gets none.
FakeReply answer(const FakeRequest& request) {
    const QString q = queryOf(request);
    if (q == QLatin1String("Nina Blue")) {
        return FakeReply::json(kRecords);
    }
    if (q == QLatin1String("slow")) {
        FakeReply reply = FakeReply::json(R"([{"id": 10, "trackName": "Slow", "artistName": "A",
                                              "duration": 1, "instrumental": false}])");
        // Long enough for the "fast" answer to overtake it, yet below the sheet's 5000 ms timeout,
        // so that this answer can still arrive late.
        reply.delay = 1500ms;
        return reply;
    }
    if (q == QLatin1String("fast")) {
        return FakeReply::json(R"([{"id": 11, "trackName": "Fast", "artistName": "B",
                                   "duration": 1, "instrumental": false}])");
    }
    if (q == QLatin1String("stall")) {
        FakeReply reply;
        // With no reply coming, only the sheet's own timeout can end this search.
        reply.stall = true;
        return reply;
    }
    return FakeReply::json("[]");
}

// The stored lyrics' source and record id for the song, one row a line.
std::string storedLyrics(const std::string& songId) {
    // Source and id are joined into one text per row, so comparing with "user 2\n" also proves
    // that the song has exactly one row.
    return test::sqlRows(LibraryPaths::databaseFile().string(),
                         "SELECT source || ' ' || lrclibId FROM song_lyrics WHERE songId = ?",
                         {songId});
}

class FindLyrics : public test::LibraryModelTest {
protected:
    // Installed before each test body, so the server can answer as soon as a sheet sends its first
    // request.
    void SetUp() override { fake.setHandler(answer); }

    std::unique_ptr<FindLyricsModel> makeSheet(const QString& artist, const QString& title) {
        auto sheet = std::make_unique<FindLyricsModel>();
        sheet->setProperty("lrclibBase", fake.url().toString());
        // Short enough for the stalled answer, long enough for a loaded machine's first request.
        sheet->setProperty("timeoutMs", 5000);
        // A placeholder id, enough for tests that only search. Tests that store a choice replace
        // it with the scanned song's id before they open the sheet.
        sheet->setProperty("songId", QStringLiteral("s1"));
        sheet->setProperty("songArtist", artist);
        sheet->setProperty("songTitle", title);
        return sheet;
    }

    // Returns at once when no search is running, so call it after `open` or `search`. It tells
    // only that the search ended, not that it found anything.
    static bool waitForAnswer(FindLyricsModel& sheet) {
        return test::runUntil([&] { return !sheet.searching(); });
    }

    // Reads one role from every row in order, so a whole column can be compared in one check that
    // also fixes the row count.
    static std::vector<std::string> column(FindLyricsModel& sheet, int role) {
        std::vector<std::string> out;
        for (int row = 0; row < sheet.rowCount(); ++row) {
            out.push_back(sheet.data(sheet.index(row), role).toString().toStdString());
        }
        return out;
    }

    // A fixture member, so it outlives the sheets, which are locals of the test bodies.
    FakeHttpServer fake;
};

TEST_F(FindLyrics, OpensWithArtistAndTitleAndShowsTheRecords) {
    auto sheet = makeSheet(QStringLiteral("Nina"), QStringLiteral("Blue"));
    // Watches the model for the whole test and checks its row signals and indexes as the answer
    // comes in.
    QAbstractItemModelTester tester(sheet.get());
    sheet->open();
    EXPECT_EQ(sheet->query(), "Nina Blue");
    // The search starts inside `open`, before the event loop has run.
    EXPECT_TRUE(sheet->searching());
    EXPECT_FALSE(sheet->showsNoMatches()); // not before the first answer
    ASSERT_TRUE(waitForAnswer(*sheet));
    EXPECT_TRUE(sheet->searched());
    EXPECT_FALSE(sheet->showsNoMatches());
    // The instrumental flag wins over both texts in the first record, timed lyrics give "Timed",
    // and a record with no lyrics at all still reads "Plain".
    EXPECT_EQ(column(*sheet, FindLyricsModel::KindRole),
              (std::vector<std::string>{"Instrumental", "Plain", "Timed", "Plain"}));
    // Seconds are rounded, then split into minutes: 59.5 becomes 60 and shows 1:00, 0.4 shows
    // 0:00, and 754 is 12 * 60 + 34. The negative duration is shown as 0:00.
    EXPECT_EQ(column(*sheet, FindLyricsModel::DurationTextRole),
              (std::vector<std::string>{"1:00", "0:00", "12:34", "0:00"}));
    EXPECT_EQ(column(*sheet, FindLyricsModel::AlbumNameRole),
              (std::vector<std::string>{"Sky", "", "", ""}));
    // Markup in a record is only text to show; the loopback picture is never asked for.
    EXPECT_EQ(column(*sheet, FindLyricsModel::TrackNameRole)[2],
              "<b>x</b><img src=\"http://127.0.0.1:1/p.png\">");

    // An empty artist leaves a leading space that the search trims.
    auto untitled = makeSheet(QString(), QStringLiteral("Blue"));
    untitled->open();
    EXPECT_EQ(untitled->query(), " Blue");
    ASSERT_TRUE(waitForAnswer(*untitled));
    EXPECT_TRUE(fake.targets().back().endsWith("q=Blue"));
}

TEST_F(FindLyrics, BlankQueriesDoNothingAndTheLaterSearchWins) {
    auto sheet = makeSheet(QStringLiteral("Nina"), QStringLiteral("Blue"));
    auto transport = std::make_shared<CountingTransport>(fake.url());
    // Set before `open`, so the first search is already counted.
    sheet->setTransport(transport);
    sheet->open();
    ASSERT_TRUE(waitForAnswer(*sheet));
    // Both counts are taken once the first search has ended; the checks below compare with them,
    // so requests made until here do not matter.
    const size_t sent = fake.targets().size();
    const int answered = transport->answered();

    // Spaces and a tab count as blank: no request goes out and the sheet does not enter the
    // searching state.
    sheet->setQuery(QStringLiteral("  \t "));
    sheet->search();
    EXPECT_FALSE(sheet->searching());
    EXPECT_EQ(sheet->rowCount(), 4); // the old results stay
    EXPECT_EQ(fake.targets().size(), sent);

    sheet->setQuery(QStringLiteral("slow"));
    sheet->search();
    sheet->setQuery(QStringLiteral("fast"));
    sheet->search();
    EXPECT_EQ(sheet->rowCount(), 4); // earlier results stay while searching
    // Waits until both requests have reached the server, so the slow one is really under way when
    // the fast answer comes.
    ASSERT_TRUE(test::runUntil([&] { return fake.targets().size() == sent + 2; }));
    ASSERT_TRUE(waitForAnswer(*sheet));
    EXPECT_EQ(column(*sheet, FindLyricsModel::TrackNameRole), (std::vector<std::string>{"Fast"}));
    // The slow answer arrives after and changes nothing.
    ASSERT_TRUE(test::runUntil([&] { return transport->answered() == answered + 2; }));
    EXPECT_EQ(column(*sheet, FindLyricsModel::TrackNameRole), (std::vector<std::string>{"Fast"}));
    EXPECT_FALSE(sheet->searching());
}

TEST_F(FindLyrics, NoAnswerEndsAsNoMatches) {
    // Two ways to end with nothing: "stall" runs into the timeout, the other query gets an empty
    // list straight away.
    for (const char* query : {"stall", "nothing like it"}) {
        SCOPED_TRACE(query);
        // Artist and title are empty because the query is set by hand and `search` is called
        // without `open`.
        auto sheet = makeSheet(QString(), QString());
        sheet->setQuery(QString::fromUtf8(query));
        sheet->search();
        ASSERT_TRUE(waitForAnswer(*sheet));
        EXPECT_TRUE(sheet->showsNoMatches());
        EXPECT_EQ(sheet->rowCount(), 0);
    }
}

TEST_F(FindLyrics, AChoiceIsStoredAsTheUsersOnceEvenWhenTheSheetCloses) {
    // The choice is stored for a song id of the library, so a real file is scanned and its id read
    // back.
    test::song(music, "one", "Blue", "Nina", "Sky");
    test::scanInto(music);
    auto libraryRoads = makeLibrary();
    LibraryModel* library = &libraryRoads->library;
    test::await(library->reload());
    ASSERT_EQ(library->tracks().size(), 1u);
    const std::string songId = library->tracks().front().id;
    const auto stored = [&] { return storedLyrics(songId); };

    auto sheet = makeSheet(QStringLiteral("Nina"), QStringLiteral("Blue"));
    sheet->setProperty("songId", QString::fromStdString(songId));
    sheet->setRunner(&libraryRoads->runner);
    sheet->open();
    ASSERT_TRUE(waitForAnswer(*sheet));
    // Both spies must exist before `choose`, which may already have emitted when it returns.
    QSignalSpy chosen(sheet.get(), &FindLyricsModel::chosen);
    QSignalSpy closing(sheet.get(), &FindLyricsModel::closeRequested);
    // Row 1 holds the record with id 2, hence the stored "user 2". Had the second pick gone
    // through, `chosen` would count 2 or the row would read "user 1".
    sheet->choose(1);
    EXPECT_TRUE(sheet->choosing());
    sheet->choose(0); // a second pick while the first is stored: ignored
    // The write may end before choose returns.
    ASSERT_TRUE(!closing.isEmpty() || closing.wait(10000));
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(stored(), "user 2\n");

    // Cancel while a choice is stored: the write still completes; nothing reaches the sheet.
    auto cancelled = makeSheet(QStringLiteral("Nina"), QStringLiteral("Blue"));
    cancelled->setProperty("songId", QString::fromStdString(songId));
    cancelled->setRunner(&libraryRoads->runner);
    cancelled->open();
    ASSERT_TRUE(waitForAnswer(*cancelled));
    cancelled->choose(2);
    // Destroys the sheet right after the pick, so no signal can tell when the write is done. The
    // test polls the database instead, until record 3 has replaced the earlier "user 2".
    cancelled.reset();
    ASSERT_TRUE(test::runUntil([&] { return stored() == "user 3\n"; }));
}

// The dialog keeps one sheet for all its openings: the second opening searches afresh and its
// pick is stored and closes the sheet as the first one did.
TEST_F(FindLyrics, EveryOpeningStartsAfresh) {
    test::song(music, "one", "Blue", "Nina", "Sky");
    test::scanInto(music);
    auto libraryRoads = makeLibrary();
    LibraryModel* library = &libraryRoads->library;
    test::await(library->reload());
    ASSERT_EQ(library->tracks().size(), 1u);
    const std::string songId = library->tracks().front().id;
    const auto stored = [&] { return storedLyrics(songId); };

    auto sheet = makeSheet(QStringLiteral("Nina"), QStringLiteral("Blue"));
    QAbstractItemModelTester tester(sheet.get());
    sheet->setProperty("songId", QString::fromStdString(songId));
    sheet->setRunner(&libraryRoads->runner);
    QSignalSpy chosen(sheet.get(), &FindLyricsModel::chosen);
    QSignalSpy closing(sheet.get(), &FindLyricsModel::closeRequested);
    // Each pick differs from the one before, so the stored text has to change every time; a pick
    // that did nothing would leave the previous value and fail.
    const struct {
        int row;
        const char* stored;
    } openings[] = {{1, "user 2\n"}, {2, "user 3\n"}, {0, "user 1\n"}};
    int opened = 0;
    for (const auto& opening : openings) {
        SCOPED_TRACE(opened);
        // Leaves text behind that `open` must replace with artist and title.
        sheet->setQuery(QStringLiteral("typed last time"));
        sheet->open();
        ++opened;
        EXPECT_EQ(sheet->query(), "Nina Blue");
        EXPECT_FALSE(sheet->choosing());
        // These checks come before the event loop runs again, so `open` itself must have cleared
        // the old answer and its rows.
        EXPECT_FALSE(sheet->searched()) << "the last opening's answer still shows";
        EXPECT_EQ(sheet->rowCount(), 0);
        ASSERT_TRUE(waitForAnswer(*sheet));
        ASSERT_EQ(sheet->rowCount(), 4);
        sheet->choose(opening.row);
        // The spies live through all openings, so their counts add up: after the second opening
        // both must stand at 2. The wait is needed only when the signal has not come during
        // `choose`.
        ASSERT_TRUE(closing.count() == opened || closing.wait(10000)) << "the pick did nothing";
        EXPECT_EQ(chosen.count(), opened);
        // Must be false again, since a pick made while another is being stored is ignored.
        EXPECT_FALSE(sheet->choosing());
        EXPECT_EQ(stored(), opening.stored);
    }
}

} // namespace
} // namespace vorrata
