/*
 * Drives a ShareLinkFlow through matching, searching, picking, retrying and cancelling, and checks
 * both the requests it sends and the state it shows after a reply. Most tests use a
 * ScriptedTransport, which records requests by index and leaves one pending until the test answers
 * that index, so replies can come late, out of order or after the flow is gone. The flow reacts
 * inside answer(), with no event loop in between. The last test goes through QtHttpTransport to a
 * local server instead, and there the test has to run events until the request has arrived.
 */
#include "ui/sharing/ShareLinkFlow.h"

#include "ui/sharing/ScriptedTransport.h"

#include "fakes/FakeHttpServer.h"
#include "net/QtHttpTransport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vorrata {
namespace {

using nlohmann::json;
using test::ScriptedTransport;
using Stage = ShareLinkFlow::Stage;
using S = ShareSubject;

const QByteArray kSongCandidate = R"({"title":"Hey","artist":"Ann","appleUrl":"https://c.test/1"})";
const QByteArray kAlbumCandidate =
    R"({"kind":"album","title":"Blue","artist":"Ann","appleUrl":"https://c.test/a","year":1999})";

// An empty argument leaves its key out, so two empty ones give {} and an empty candidate with url
// "::" gives {"url":"::"}. The candidate is inserted as it is because it is already a JSON object.
// The url is put in quotes without escaping, so it must not contain a quote or a backslash.
QByteArray matchReply(const QByteArray& candidate, const QByteArray& url) {
    QByteArray body = "{";
    if (!candidate.isEmpty()) {
        body += "\"candidate\":" + candidate;
    }
    if (!url.isEmpty()) {
        body += QByteArray(candidate.isEmpty() ? "" : ",") + "\"url\":\"" + url + "\"";
    }
    return body + "}";
}

class ShareLinkFlowTest : public testing::Test {
protected:
    // Must stay declared before flow: the flow's client is built from it, and members are
    // destroyed in reverse, so the transport is still there when the flow's destructor stops a
    // pending request.
    ScriptedTransport transport;
    ShareLinkFlow flow{ShareLinkClient(transport, QUrl("https://share.test"), {})};

    std::string pathOf(size_t index) {
        return transport.at(index).request.url.path().toStdString();
    }
    json bodyOf(size_t index) {
        // Comparing parsed JSON makes the checks independent of key order and spacing. A body that
        // is not valid JSON throws here and fails the test.
        return json::parse(transport.at(index).request.body.toStdString());
    }
};

TEST_F(ShareLinkFlowTest, MatchRepliesDecideTheStage) {
    struct Row {
        const char* name;
        S subject;
        const char* path;
        HttpResult reply;
        Stage stage;
        const char* message;
        bool canRetry;
        bool hasCandidate;
    };
    // A link alone is enough for Preview, but a candidate alone is not: with "::" as its link the
    // flow fails, offers a retry and reports no candidate. A network error reads like an empty
    // match and cannot be retried, while a 429 can. The messages name the subject as album, artist
    // or track.
    const Row rows[] = {
        {"song found with link", S{S::Song{"Hey", "Ann", ""}}, "/share/match",
         ScriptedTransport::json(matchReply(kSongCandidate, "https://s.test/l")), Stage::Preview,
         "", false, true},
        {"link without candidate", S{S::Song{"Hey", "Ann", ""}}, "/share/match",
         ScriptedTransport::json(matchReply({}, "https://s.test/l")), Stage::Preview, "", false,
         false},
        {"candidate, link not a URL", S{S::Album{"Blue", "Ann", 9}}, "/share/catalog/match",
         ScriptedTransport::json(matchReply(kAlbumCandidate, "::")), Stage::Failed,
         "We found the album, but couldn't build its link just now.", true, false},
        {"nothing", S{S::Artist{"Ann"}}, "/share/catalog/match",
         ScriptedTransport::json(matchReply({}, "::")), Stage::Failed,
         "We couldn't find this artist on a streaming service.", false, false},
        {"unreachable", S{S::Song{"Hey", "Ann", ""}}, "/share/match", HttpError::Network,
         Stage::Failed, "We couldn't find this track on a streaming service.", false, false},
        {"rate limited", S{S::Song{"Hey", "Ann", ""}}, "/share/match",
         ScriptedTransport::json("{}", 429), Stage::Failed,
         "Too many shares right now. Try again in a bit.", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh transport and flow for each row, so request counts start at zero and no state
        // carries over. The fixture's own pair stays unused here.
        ScriptedTransport held;
        ShareLinkFlow f(ShareLinkClient(held, QUrl("https://share.test"), {}));
        EXPECT_EQ(f.stage(), Stage::Generating);
        EXPECT_EQ(held.count(), 0u); // nothing before start
        f.start(row.subject);
        ASSERT_EQ(held.count(), 1u);
        EXPECT_EQ(held.at(0).request.url.path().toStdString(), row.path);
        held.at(0).answer(row.reply);
        EXPECT_EQ(f.stage(), row.stage);
        EXPECT_EQ(f.failedMessage().toStdString(), row.message);
        EXPECT_EQ(f.canRetry(), row.canRetry);
        EXPECT_EQ(f.hasCandidate(), row.hasCandidate);
        EXPECT_EQ(f.link().isEmpty(), row.stage != Stage::Preview);
    }
}

TEST_F(ShareLinkFlowTest, AlbumAndArtistMatchesSendTheirKindAndNames) {
    flow.start(S{S::Album{"Blue", "", 0}});
    // An empty artist is left out of the body, whereas a track count of 0 is still sent.
    EXPECT_EQ(bodyOf(0), json::parse(R"({"kind":"album","title":"Blue","trackCount":0})"));
    // The first match is still unanswered. Starting again simply sends a second request, found at
    // index 1.
    flow.start(S{S::Artist{"Ann"}});
    EXPECT_EQ(bodyOf(1), json::parse(R"({"kind":"artist","title":"Ann"})"));
}

TEST_F(ShareLinkFlowTest, ALateMatchIsDroppedOnceASearchStarted) {
    // The match at index 0 is left pending on purpose, so that the search overtakes it.
    flow.start(S{S::Song{"Hey", "Ann", std::nullopt}});
    flow.openSearch();
    // The first query is built from the subject, title and artist joined by a space, and opening
    // the search sends it without a call to search().
    EXPECT_EQ(flow.searchQuery(), "Hey Ann");
    EXPECT_EQ(flow.stage(), Stage::Searching);
    ASSERT_EQ(transport.count(), 2u);
    EXPECT_EQ(pathOf(1), "/share/search");
    EXPECT_EQ(bodyOf(1), json::parse(R"({"query":"Hey Ann"})"));
    EXPECT_TRUE(flow.searchLoading());

    transport.at(0).answer(ScriptedTransport::json(matchReply(kSongCandidate, "https://s.test/l")));
    EXPECT_EQ(flow.stage(), Stage::Searching);
    EXPECT_FALSE(flow.hasCandidate());
    // Results only fill the list. The stage stays Searching until something is picked or fails.
    transport.at(1).answer(ScriptedTransport::json("{\"results\":[" + kSongCandidate + "]}"));
    EXPECT_EQ(flow.searchResults().size(), 1u);
    EXPECT_FALSE(flow.searchLoading());
    EXPECT_EQ(flow.stage(), Stage::Searching);
}

TEST_F(ShareLinkFlowTest, OnlyTheLastOfTwoQuickSearchesCounts) {
    flow.start(S{S::Artist{"Ann"}});
    flow.openSearch();
    EXPECT_EQ(flow.searchQuery(), "Ann");
    // Searches for an artist carry a kind, while the song search in the test above sends the query
    // alone.
    EXPECT_EQ(bodyOf(1), json::parse(R"({"kind":"artist","query":"Ann"})"));
    // Trimming happens only in the request: the body gets "Ann B", and the flow keeps the text as
    // typed, so an edit field bound to it would not jump.
    flow.setSearchQuery("  Ann B\n");
    EXPECT_EQ(transport.count(), 2u); // editing sends nothing
    flow.search();
    EXPECT_EQ(bodyOf(2), json::parse(R"({"kind":"artist","query":"Ann B"})"));
    EXPECT_EQ(flow.searchQuery(), "  Ann B\n");

    const QByteArray artist = R"({"kind":"artist","title":"Ann B","appleUrl":"https://c.test/b"})";
    // The newer search is answered first and the overtaken one afterwards. If the late empty reply
    // counted, it would wipe the one result.
    transport.at(2).answer(ScriptedTransport::json("{\"results\":[" + artist + "]}"));
    transport.at(1).answer(ScriptedTransport::json(R"({"results":[]})"));
    ASSERT_EQ(flow.searchResults().size(), 1u);
    EXPECT_TRUE(flow.searchResults()[0].isArtist());
    EXPECT_FALSE(flow.searchLoading());

    // A blank query does nothing at all.
    flow.setSearchQuery(" \n\t");
    // Created after the edit so that it sees search() alone. An empty spy shows that loading did
    // not even switch on and off again.
    QSignalSpy loading(&flow, &ShareLinkFlow::searchLoadingChanged);
    flow.search();
    EXPECT_EQ(transport.count(), 3u);
    EXPECT_TRUE(loading.isEmpty());
}

TEST_F(ShareLinkFlowTest, ARateLimitedSearchFailsAndItsRetrySearchesAgain) {
    // Requests by index: 0 is the match, 1 the search sent on opening, 2 the repeated search that
    // hits the limit, 3 the retry.
    flow.start(S{S::Song{"Hey", "Ann", std::nullopt}});
    transport.at(0).answer(HttpError::Network);
    flow.openSearch();
    transport.at(1).answer(ScriptedTransport::json("{\"results\":[" + kSongCandidate + "]}"));
    flow.search();
    transport.at(2).answer(ScriptedTransport::json("{}", 429));
    EXPECT_EQ(flow.stage(), Stage::Failed);
    EXPECT_TRUE(flow.canRetry());
    EXPECT_FALSE(flow.searchLoading());

    // Retry repeats the step that failed last, here the search and not the match from the start.
    flow.retry();
    EXPECT_EQ(flow.stage(), Stage::Searching);
    ASSERT_EQ(transport.count(), 4u);
    EXPECT_EQ(bodyOf(3), json::parse(R"({"query":"Hey Ann"})"));
    EXPECT_EQ(flow.searchResults().size(), 1u); // kept until the new ones arrive
    transport.at(3).answer(ScriptedTransport::json(R"({"results":[]})"));
    EXPECT_TRUE(flow.searchResults().empty());
}

TEST_F(ShareLinkFlowTest, PicksCorrectByPairingAndRetryRepeatsTheSamePick) {
    flow.start(S{S::Song{"Hey", "Ann", "LP"}});
    transport.at(0).answer(HttpError::Network);
    ASSERT_EQ(flow.stage(), Stage::Failed);
    const QString oldMessage = flow.failedMessage();

    const ShareChoice song{ShareCandidate{"Hey!", "Ann", "", {}, "https://c.test/2"}};
    flow.pick(song);
    EXPECT_EQ(flow.stage(), Stage::Generating);
    EXPECT_EQ(flow.failedMessage(), oldMessage); // kept until a new failure
    EXPECT_EQ(pathOf(1), "/share/correct");
    // Saved to prove that the retry sends the same pick again, field by field.
    const json sent = bodyOf(1);
    transport.at(1).answer(ScriptedTransport::json("{}", 429));
    EXPECT_EQ(flow.failedMessage(), ShareLinkFlow::kRateLimitedMessage);

    flow.retry();
    ASSERT_EQ(transport.count(), 3u);
    EXPECT_EQ(bodyOf(2), sent);
    transport.at(2).answer(ScriptedTransport::json(R"({"url":"https://s.test/2"})"));
    EXPECT_EQ(flow.stage(), Stage::Preview);
    // The reply holds only a url, so the candidate shown is the pick itself.
    EXPECT_EQ(flow.candidate(), song);
    EXPECT_EQ(flow.link(), QUrl("https://s.test/2"));

    // A catalogue item for a song sends nothing and fails at once.
    flow.pick(ShareChoice{CatalogCandidate{ShareKind::Album, "B", {}, {}, "u", {}, {}}});
    EXPECT_EQ(transport.count(), 3u);
    EXPECT_EQ(flow.stage(), Stage::Failed);
    EXPECT_EQ(flow.failedMessage(), ShareLinkFlow::kPickFailedMessage);
    EXPECT_FALSE(flow.canRetry());
    EXPECT_EQ(flow.link(), QUrl("https://s.test/2")); // a failure keeps the last link
}

TEST_F(ShareLinkFlowTest, APickForAnAlbumCorrectsInTheCatalogue) {
    flow.start(S{S::Album{"Blue", "Ann", 9}});
    const ShareChoice song{ShareCandidate{"Hey", "Ann", {}, {}, "u"}};
    // A song candidate does not fit an album subject and is refused before any request: the count
    // stays at the one match sent by start().
    flow.pick(song);
    EXPECT_EQ(transport.count(), 1u);
    EXPECT_EQ(flow.failedMessage(), ShareLinkFlow::kPickFailedMessage);

    const CatalogCandidate album{ShareKind::Artist, "Blue", "Ann", {}, "https://c.test/a", {}, {}};
    flow.pick(ShareChoice{album});
    EXPECT_EQ(pathOf(1), "/share/catalog/correct");
    // The outer kind comes from the subject, the inner one from the picked candidate. A mismatch
    // between them is sent on unchanged.
    EXPECT_EQ(bodyOf(1)["kind"], "album");
    EXPECT_EQ(bodyOf(1)["candidate"]["kind"], "artist"); // the service decides
    // A successful reply with an empty url still counts as a failed pick.
    transport.at(1).answer(ScriptedTransport::json(R"({"url":""})"));
    EXPECT_EQ(flow.failedMessage(), ShareLinkFlow::kPickFailedMessage);
}

TEST_F(ShareLinkFlowTest, CancelStopsTheRequestAndDropsItsReply) {
    flow.start(S{S::Song{"Hey", "Ann", std::nullopt}});
    transport.at(0).answer(ScriptedTransport::json(matchReply(kSongCandidate, "https://s.test/l")));
    flow.pick(ShareChoice{ShareCandidate{"Hey", "Ann", {}, {}, "https://c.test/9"}});
    // Starts listening after the pick, so it records only what cancel() does. The stage stays
    // Generating and does not fall back to Preview, and the earlier link survives.
    QSignalSpy stage(&flow, &ShareLinkFlow::stageChanged);
    flow.cancel();
    EXPECT_TRUE(transport.at(1).stopped);
    EXPECT_EQ(flow.stage(), Stage::Generating);
    EXPECT_TRUE(stage.isEmpty());
    EXPECT_EQ(flow.link(), QUrl("https://s.test/l"));
}

TEST_F(ShareLinkFlowTest, AFlowGoneBeforeItsReplyStopsItsRequest) {
    auto gone =
        std::make_unique<ShareLinkFlow>(ShareLinkClient(transport, QUrl("https://share.test"), {}));
    gone->start(S{S::Artist{"Ann"}});
    gone.reset();
    EXPECT_TRUE(transport.at(0).stopped);
    // Answering after the flow is destroyed must neither reach the dead object nor lead to another
    // request.
    transport.at(0).answer(ScriptedTransport::json(matchReply({}, "https://s.test/l")));
    EXPECT_EQ(transport.count(), 1u);
}

TEST_F(ShareLinkFlowTest, ANewRequestStopsTheOneItOvertakes) {
    flow.start(S{S::Song{"Hey", "Ann", std::nullopt}});
    flow.openSearch();
    EXPECT_TRUE(transport.at(0).stopped);
    EXPECT_FALSE(transport.at(1).stopped);
}

// Over the real transport, against a service that takes the request and never answers: the
// flow closed mid-request (the card dismissed, the window gone) leaves no reply and no suspended
// coroutine behind, even with no event loop run after it; the leak checker sees any left.
TEST(ShareLinkFlowOverTheWire, AFlowDestroyedMidRequestEndsItsExchange) {
    test::FakeHttpServer service;
    test::FakeReply never;
    never.stall = true;
    for (int i = 0; i < 4; ++i) {
        service.enqueue(never);
    }
    OnlineServices services;
    services.allowLoopbackHttp = true;
    QtHttpTransport wire(services);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        auto flow = std::make_unique<ShareLinkFlow>(ShareLinkClient(wire, service.url(), {}));
        flow->start(S{S::Song{"Hey", "Ann", std::nullopt}});
        // The server's request list grows over both rounds, so round 2 waits for a total of 2.
        // qWaitFor runs the event loop while it waits, for at most 10 seconds.
        const auto asked = static_cast<size_t>(round);
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.requests().size() == asked; }, 10000));
        // Lets events that are already queued run first, so an unexpected reply or error would
        // show in the stage check.
        QCoreApplication::processEvents();
        EXPECT_EQ(flow->stage(), Stage::Generating);
        flow.reset();
    }
}

} // namespace
} // namespace vorrata
