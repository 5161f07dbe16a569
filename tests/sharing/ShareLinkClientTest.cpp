/*
 * Checks the share link client against a local fake HTTP server, from the requests it puts on the
 * wire to the values it makes of the replies. A test queues a reply or sets a handler first, then
 * runs the client's coroutine to its end with runTask, and lastly looks at the result or at the
 * requests the server recorded. The tests pin down which blank fields are sent, how a missing
 * token shows, and how failures differ between POST and GET. Where requests are counted per call,
 * each call gets a server of its own.
 */
#include "sharing/ShareLinkClient.h"

#include "net/QtHttpTransport.h"

#include "fakes/FakeHttpServer.h"
#include "sharing/SharingTesting.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace vorrata {
namespace {

using nlohmann::json;
using test::FakeReply;
using test::FakeRequest;
using test::runTask;
using namespace std::chrono_literals;

// The fake servers are on this machine, so the transport is given the loopback HTTP permission.
OnlineServices loopback() {
    OnlineServices services;
    services.allowLoopbackHttp = true;
    return services;
}

FakeReply answer(int status, QByteArray body = {}) {
    FakeReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// The coroutine reads the token from the lambda's capture, which lives in the provider and not in
// the coroutine frame, so the provider must outlive the task it returns. An empty optional stands
// for being signed out.
ShareLinkClient::TokenProvider tokenOf(std::optional<std::string> token) {
    return [token]() -> QCoro::Task<std::optional<std::string>> { co_return token; };
}

// Members are destroyed in reverse order, so the transport goes before the server it talks to.
class ShareLinkClientTest : public testing::Test {
protected:
    test::FakeHttpServer server;
    QtHttpTransport transport{loopback()};

    ShareLinkClient client(std::optional<std::string> token = "tok") {
        return ShareLinkClient(transport, server.url(), tokenOf(std::move(token)), 1s);
    }

    // The count check is non-fatal, so an empty list must be caught here before back() is called;
    // the test then goes on with a blank request.
    FakeRequest only() {
        const auto seen = server.requests();
        EXPECT_EQ(seen.size(), 1u);
        return seen.empty() ? FakeRequest{} : seen.back();
    }

    json bodyOf(const FakeRequest& request) { return json::parse(request.body.toStdString()); }
};

// The empty album here, and the empty artist and zero track count below, are deliberate: a
// candidate must go back to the server with its blanks included, as the two correct rows expect.
const ShareCandidate kPicked{"PT", "PA", "", {}, "https://c.test/s/1"};
const CatalogCandidate kPickedAlbum{ShareKind::Album, "PT", "", {}, "https://c.test/a/1", 2001, 0};

// Runs each row twice, with a token and without, and compares the whole request. Only the
// Authorization header may differ between the two runs.
TEST_F(ShareLinkClientTest, EachPostSendsItsPathHeadersAndBody) {
    struct Row {
        const char* name;
        std::function<void(ShareLinkClient&)> call;
        QByteArray path;
        const char* body;
    };
    // Blanks are not all treated alike. The query keeps its trailing spaces, match sends an empty
    // artist but leaves out an empty album, and the catalog calls leave out an empty artist. A
    // track count of 0 is sent, since only a missing one counts as absent.
    const Row rows[] = {
        {"search", [](auto& c) { (void)runTask(c.search("q  ")); }, "/share/search",
         R"({"query":"q  "})"},
        {"catalogSearch", [](auto& c) { (void)runTask(c.catalogSearch(ShareKind::Artist, "Ann")); },
         "/share/catalog/search", R"({"kind":"artist","query":"Ann"})"},
        {"match, empty album left out", [](auto& c) { (void)runTask(c.match("T", "", "")); },
         "/share/match", R"({"title":"T","artist":""})"},
        {"match with album", [](auto& c) { (void)runTask(c.match("T", "A", "L")); }, "/share/match",
         R"({"title":"T","artist":"A","album":"L"})"},
        {"catalogMatch, count 0 sent",
         [](auto& c) { (void)runTask(c.catalogMatch(ShareKind::Album, "T", "", 0)); },
         "/share/catalog/match", R"({"kind":"album","title":"T","trackCount":0})"},
        {"catalogMatch, artist",
         [](auto& c) {
             (void)runTask(c.catalogMatch(ShareKind::Artist, "N", std::nullopt, std::nullopt));
         },
         "/share/catalog/match", R"({"kind":"artist","title":"N"})"},
        {"correct keeps the candidate's empty album",
         [](auto& c) { (void)runTask(c.correct("T", "A", "", kPicked)); }, "/share/correct",
         R"({"title":"T","artist":"A","candidate":{"title":"PT","artist":"PA","album":"",
             "appleUrl":"https://c.test/s/1"}})"},
        {"catalogCorrect keeps the candidate's empty artist",
         [](auto& c) { (void)runTask(c.catalogCorrect(ShareKind::Album, "T", "", kPickedAlbum)); },
         "/share/catalog/correct",
         R"({"kind":"album","title":"T","candidate":{"kind":"album","title":"PT","artist":"",
             "appleUrl":"https://c.test/a/1","year":2001,"trackCount":0}})"},
        {"resolve", [](auto& c) { (void)runTask(c.resolve("https://c.test/s/1")); },
         "/share/resolve", R"({"appleUrl":"https://c.test/s/1"})"},
        {"createLink", [](auto& c) { (void)runTask(c.createLink("T", "A", std::nullopt)); },
         "/share/link", R"({"title":"T","artist":"A"})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& token :
             {std::optional<std::string>("tok"), std::optional<std::string>()}) {
            // A new server for each run makes the count below cover this call alone.
            test::FakeHttpServer fresh;
            ShareLinkClient c(transport, fresh.url(), tokenOf(token), 1s);
            // The reply has to be queued before the call, which waits for it. Its content doesn't
            // matter, as the rows discard their results.
            fresh.enqueue(FakeReply::json("{}"));
            row.call(c);
            const auto seen = fresh.requests();
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].method, "POST");
            EXPECT_EQ(seen[0].target, row.path);
            EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
            // The fake request gives an empty string for a header that wasn't sent, so this also
            // proves that no Authorization header goes out when signed out.
            EXPECT_EQ(seen[0].header("Authorization"), token ? "Bearer tok" : "");
            // Both sides are parsed, so key order and the line breaks in the expected text make no
            // difference.
            EXPECT_EQ(json::parse(seen[0].body.toStdString()), json::parse(row.body));
        }
    }
}

// linkRequest builds the request without sending it, while createLink sends one. This test keeps
// the two in step, so a change to one that misses the other fails here.
TEST_F(ShareLinkClientTest, LinkRequestIsWhatCreateLinkSends) {
    server.enqueue(FakeReply::json(R"({"url":"https://s.test/x"})"));
    auto c = client();
    EXPECT_EQ(runTask(c.createLink("T", "A", "L")), QUrl("https://s.test/x"));
    const FakeRequest sent = only();
    const HttpRequest built = ShareLinkClient::linkRequest(server.url(), "tok", "T", "A", "L", 1s);
    EXPECT_EQ(built.url, server.url("/share/link"));
    EXPECT_EQ(built.method, sent.method);
    EXPECT_EQ(built.timeout, 1s);
    // The comparison goes one way: each built header must be on the wire, but the transport may
    // add others of its own.
    for (const auto& [name, value] : built.headers) {
        EXPECT_EQ(sent.header(name), value) << name.toStdString();
    }
    EXPECT_EQ(json::parse(built.body.toStdString()), bodyOf(sent));
}

// Two equal replies are queued, one for each call. The signed-in call uses the plain path and
// carries the token; the signed-out one takes the recording path, with the extra "r" segment, and
// carries none.
TEST_F(ShareLinkClientTest, InfoGetsByTokenWithoutBodyOrContentType) {
    const QByteArray info =
        R"({"title":"T","artist":"A","preferredService":"s","links":[{"service":"s","label":"S","url":"https://s/1"}]})";
    server.enqueue(FakeReply::json(info));
    server.enqueue(FakeReply::json(info));
    auto signedIn = client();
    const auto shared = runTask(signedIn.info("AbC1234"));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->preferredLink()->label, "S");
    auto signedOut = client(std::nullopt);
    EXPECT_TRUE(runTask(signedOut.recordingInfo("AbC1234")));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].line, "GET /share/info/AbC1234 HTTP/1.1");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(seen[0].header("Content-Type"), "");
    EXPECT_TRUE(seen[0].body.isEmpty());
    EXPECT_EQ(seen[1].target, "/share/info/r/AbC1234");
    EXPECT_EQ(seen[1].header("Authorization"), "");
}

// Each of these would break or change the path: "x?y=1" would start a query, "x#y" a fragment, and
// "a%2" is a cut-off escape. The client must return empty before any request is made, which is why
// no reply is queued.
TEST_F(ShareLinkClientTest, TokensThatCannotStandInTheAddressSendNothing) {
    auto c = client();
    for (const char* token : {"a b", "x?y=1", "x#y", "\xff", "a%2", "ä"}) {
        SCOPED_TRACE(token);
        EXPECT_EQ(runTask(c.info(token)), std::nullopt);
    }
    EXPECT_TRUE(server.requests().empty());
}

// The 429 and 500 bodies hold a usable url, so a client that read the body without looking at the
// status would return a link and fail here.
TEST_F(ShareLinkClientTest, FailuresAreEmptyAndOnlyPostsReportTheRateLimit) {
    struct Reply {
        const char* name;
        FakeReply reply;
        bool rateLimited;
    };
    // A stalled reply ends through the client's one-second timeout.
    FakeReply stalled;
    stalled.stall = true;
    const Reply replies[] = {
        {"429", answer(429, R"({"url":"https://s/1","results":[]})"), true},
        {"500", answer(500, R"({"url":"https://s/1","results":[]})"), false},
        {"empty", FakeReply::json(""), false},
        {"html", answer(200, "<html>busy</html>"), false},
        {"array", FakeReply::json("[]"), false},
        {"timeout", stalled, false},
    };
    for (const auto& row : replies) {
        SCOPED_TRACE(row.name);
        test::FakeHttpServer fresh;
        // A handler is used instead of the queue because every row makes several calls that need
        // the same reply.
        fresh.setHandler([&](const FakeRequest&) { return row.reply; });
        ShareLinkClient c(transport, fresh.url(), tokenOf("tok"), 1s);
        // Only RateLimited counts as a throw; any other exception escapes and fails the test.
        const auto throws = [&](auto task) {
            try {
                (void)runTask(std::move(task));
                return false;
            } catch (const ShareLinkClient::RateLimited&) {
                return true;
            }
        };
        const auto expectEmpty = [&](auto task) {
            auto value = runTask(std::move(task));
            // The branch is picked at compile time from the result's shape: lists have empty(),
            // match results have a candidate and a url, and the rest are tested as optionals. The
            // lambda must stay generic, or the branches that don't fit would fail to compile.
            if constexpr (requires { value.empty(); }) {
                EXPECT_TRUE(value.empty());
            } else if constexpr (requires { value.candidate; }) {
                EXPECT_FALSE(value.candidate);
                EXPECT_FALSE(value.url);
            } else {
                EXPECT_FALSE(value);
            }
        };
        if (row.rateLimited) {
            EXPECT_TRUE(throws(c.search("q")));
            EXPECT_TRUE(throws(c.catalogSearch(ShareKind::Album, "q")));
            EXPECT_TRUE(throws(c.match("T", "A", std::nullopt)));
            EXPECT_TRUE(throws(c.catalogMatch(ShareKind::Album, "T", "A", 1)));
            EXPECT_TRUE(throws(c.correct("T", "A", std::nullopt, kPicked)));
            EXPECT_TRUE(throws(c.catalogCorrect(ShareKind::Album, "T", "A", kPickedAlbum)));
            EXPECT_TRUE(throws(c.resolve("u")));
            EXPECT_TRUE(throws(c.createLink("T", "A", std::nullopt)));
        } else {
            expectEmpty(c.search("q"));
            expectEmpty(c.catalogSearch(ShareKind::Album, "q"));
            expectEmpty(c.match("T", "A", std::nullopt));
            expectEmpty(c.catalogMatch(ShareKind::Album, "T", "A", 1));
            expectEmpty(c.correct("T", "A", std::nullopt, kPicked));
            expectEmpty(c.resolve("u"));
        }
        expectEmpty(c.info("AbC1234")); // GET never throws, 429 included
    }
}

// Shows which damage costs a field and which costs the whole reply, using one client and one
// queued reply per call.
TEST_F(ShareLinkClientTest, ReplyVariantsReadAsWholes) {
    auto c = client();
    const auto matchOf = [&](const char* body) {
        server.enqueue(FakeReply::json(body));
        return runTask(c.match("T", "A", std::nullopt));
    };
    // The smallest candidate the client accepts: it has no album, but a candidate without appleUrl
    // is refused further down.
    const char* good = R"({"title":"T","artist":"A","appleUrl":"https://c/1"})";
    {
        const auto m = matchOf(R"({"url":"https://s/1"})");
        EXPECT_FALSE(m.candidate);
        EXPECT_EQ(m.url, QUrl("https://s/1"));
    }
    {
        const auto m = matchOf((std::string(R"({"candidate":)") + good + "}").c_str());
        EXPECT_TRUE(m.candidate);
        EXPECT_FALSE(m.url);
    }
    {
        // A url string that isn't a valid address is dropped alone, and the candidate beside it
        // survives.
        const auto m =
            matchOf((std::string(R"({"url":"not a url","candidate":)") + good + "}").c_str());
        EXPECT_TRUE(m.candidate);
        EXPECT_FALSE(m.url);
    }
    // The reverse is stricter: a candidate that lacks its appleUrl takes the good url down with
    // it. A null candidate counts as none, and a url of the wrong JSON type gives an empty result.
    for (const char* body :
         {R"({"candidate":null})",
          R"({"candidate":{"title":"T","artist":"A"},"url":"https://s/1"})", R"({"url":5})"}) {
        SCOPED_TRACE(body);
        const auto m = matchOf(body);
        EXPECT_FALSE(m.candidate);
        EXPECT_FALSE(m.url);
    }

    const auto searchOf = [&](const char* body) {
        server.enqueue(FakeReply::json(body));
        return runTask(c.search("q"));
    };
    // The same item twice gives two results, so duplicates are kept.
    EXPECT_EQ(searchOf((std::string(R"({"results":[)") + good + "," + good + "]}").c_str()).size(),
              2u);
    // One unreadable item drops the whole list.
    EXPECT_TRUE(
        searchOf(
            (std::string(R"({"results":[)") + good + R"(,{"title":"x","artist":"y"}]})").c_str())
            .empty());

    const auto linkOf = [&](const char* body) {
        server.enqueue(FakeReply::json(body));
        return runTask(c.resolve("u"));
    };
    EXPECT_EQ(linkOf(R"({"url":"https://s/2"})"), QUrl("https://s/2"));
    // Valid JSON isn't enough: the reply must be an object whose "url" is a string holding a
    // usable address. A bare string, an array or another key gives no link, even with a good
    // address inside.
    for (const char* body : {R"({"url":""})", R"({"url":3})", R"(["https://s/2"])",
                             R"("https://s/2")", R"({"link":"https://s/2"})", R"({"url":"::"})"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(linkOf(body), std::nullopt);
    }
}

} // namespace
} // namespace vorrata
