/*
 * Runs the wishlist client and the catalogue lookups through the Qt transport against a fake HTTP
 * server. A test queues a reply, drives one coroutine to its end, then compares the outcome and
 * the request the server recorded. The reply has to be queued before the call that uses it, and
 * requests are read after the call. The fixture's token is fetched anew through a callback, so a
 * test signs out by resetting that field. WishlistItemReading needs none of this and checks the
 * item reader on text alone.
 */
#include "net/QtHttpTransport.h"
#include "sharing/WishlistLinks.h"
#include "sharing/WishlistRemoteClient.h"

#include "fakes/FakeHttpServer.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <exception>

namespace vorrata {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;
using namespace std::chrono_literals;
using SearchError = WishlistRemoteClient::SearchError;
using Outcome = WishlistAddOutcome;

// Turns on plain HTTP to loopback addresses, which the transport and the catalogue lookups both
// take from these settings.
OnlineServices loopback() {
    OnlineServices services;
    services.allowLoopbackHttp = true;
    return services;
}

// Blocks in a nested event loop until the task is done, so the asynchronous calls can stand inside
// ordinary assertions.
template <class T> T finish(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

/** The search's list, or the kind of error it threw. */
std::variant<std::vector<SongSearchResult>, SearchError::Kind>
searched(WishlistRemoteClient& client, std::string query) {
    std::variant<std::vector<SongSearchResult>, SearchError::Kind> outcome;
    // The error is caught inside the coroutine and stored as a value, which lets one table hold
    // lists and errors side by side. Capturing by reference is fine because waitFor returns before
    // the locals and the parameters go away.
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            auto task = client.search(std::move(query));
            outcome = co_await std::move(task);
        } catch (const SearchError& error) {
            outcome = error.kind;
        }
    };
    QCoro::waitFor(wrapper());
    return outcome;
}

FakeReply status(int code, QByteArray body = {}) {
    FakeReply reply;
    reply.status = code;
    reply.body = std::move(body);
    return reply;
}

// The null album must read as absent and the unknown "other" must be ignored for this to load as
// an item.
const QByteArray kItem = R"({"id":"w1","source":"vorrata","title":"T","artist":"A",)"
                         R"("album":null,"addedAt":1700000000000,"serverSeq":7,"other":[1]})";

class WishlistClientTest : public testing::Test {
protected:
    // The order of these members matters: the client is built from the transport and the server's
    // address, so both come before it and are destroyed after it.
    FakeHttpServer fake;
    QtHttpTransport transport{loopback()};
    std::optional<std::string> token = std::string("T1");
    WishlistRemoteClient client{
        transport, fake.url(), [this] {
            // The token is passed as an argument, which is copied into the coroutine's frame.
            // Captured instead, it would sit in this temporary lambda, which is gone before the
            // task is awaited.
            return [](std::optional<std::string> t) -> QCoro::Task<std::optional<std::string>> {
                co_return t;
            }(token);
        }};
};

TEST_F(WishlistClientTest, AddSendsTheSongAndGivesTheStoredItem) {
    fake.enqueue(FakeReply::json(kItem));
    const auto outcome = finish(client.add(SongSearchResult{
        "T", "A", std::nullopt, "https://c.test/x/100x100bb.jpg", "https://s/1", "https://p/1"}));
    ASSERT_EQ(outcome.kind, Outcome::Kind::Added);
    EXPECT_EQ(*outcome.item, (WishlistItem{"w1", "vorrata", "T", "A", std::nullopt, std::nullopt,
                                           1700000000000, 7}));
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/wishlist");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer T1");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // The body is compared as text, so key order counts. The artwork address is raised to 600x600,
    // the absent album is left out instead of being sent as null, and the song's own link and
    // preview are not sent.
    EXPECT_EQ(
        requests[0].body,
        R"({"source":"vorrata","title":"T","artist":"A","artUrl":"https://c.test/x/600x600bb.jpg"})");

    fake.enqueue(FakeReply::json(kItem));
    (void)finish(client.add(SongSearchResult{"T", "A", "B", std::nullopt, "u", std::nullopt}));
    EXPECT_EQ(fake.requests().at(1).body,
              R"({"source":"vorrata","title":"T","artist":"A","album":"B"})");
}

TEST_F(WishlistClientTest, AddFailuresAndSignedOut) {
    const SongSearchResult song{"T", "A", std::nullopt, std::nullopt, "u", std::nullopt};
    const QByteArray noSeq = R"({"id":"w","source":"s","title":"t","artist":"a","addedAt":1})";
    const struct {
        const char* name;
        FakeReply reply;
    } failing[] = {
        {"no serverSeq", FakeReply::json(noSeq)},
        {"500", status(500, kItem)},
        {"429", status(429)},
        {"html", status(200, "<html>hi</html>")},
        {"array", FakeReply::json("[" + kItem + "]")},
        {"closed",
         [] {
             FakeReply r;
             r.close = true;
             return r;
         }()},
    };
    // The status counts before the body: the 500 row carries a complete item and still fails. A
    // reply without serverSeq, an array around the item and a dropped connection end as Failed
    // too, not as an exception.
    for (const auto& row : failing) {
        SCOPED_TRACE(row.name);
        fake.enqueue(row.reply);
        EXPECT_EQ(finish(client.add(song)).kind, Outcome::Kind::Failed);
    }
    // The count is taken before signing out. A missing and an empty token both give SignedOut, and
    // the unchanged count shows that nothing was sent.
    const size_t sent = fake.requests().size();
    token.reset();
    EXPECT_EQ(finish(client.add(song)), (Outcome{Outcome::Kind::SignedOut, std::nullopt}));
    token = "";
    EXPECT_EQ(finish(client.add(song)).kind, Outcome::Kind::SignedOut);
    EXPECT_EQ(fake.requests().size(), sent);
}

TEST(WishlistItemReading, StrictTypesAndWholeNumbers) {
    // The numbers are passed as text so that the JSON holds exactly the digits of the row, even
    // those that no int64_t could carry.
    const auto item = [](const std::string& added, const std::string& seq = "1",
                         const std::string& album = "null") {
        return R"({"id":"i","source":"s","title":"t","artist":"a","album":)" + album +
               R"(,"addedAt":)" + added + R"(,"serverSeq":)" + seq + "}";
    };
    const struct {
        std::string body;
        std::optional<int64_t> addedAt;
    } cases[] = {
        {item("5"), 5},
        {item("5.0"), 5},
        {item("-1"), -1},
        {item("9223372036854775807"), INT64_MAX},
        {item("-9223372036854775808"), INT64_MIN},
        {item("5.5"), std::nullopt},
        {item("9223372036854775808"), std::nullopt},
        {item("9.3e18"), std::nullopt},
        {item("1e400"), std::nullopt},
        {item("null"), std::nullopt},
        {item("\"5\""), std::nullopt},
        {item("1", "null"), std::nullopt},
        {item("1", "1", "3"), std::nullopt},
        {R"({"id":1,"source":"s","title":"t","artist":"a","addedAt":1,"serverSeq":1})",
         std::nullopt},
        {R"({"source":"s","title":"t","artist":"a","addedAt":1,"serverSeq":1})", std::nullopt},
    };
    // A number must be whole and fit int64_t: 5.0 reads as 5, 5.5 is refused, and both limits pass
    // while 9223372036854775808, one above the largest, does not. 9.3e18 is also above the limit
    // of about 9.22e18, and 1e400 is too large even for a double. Strings are not converted.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.body);
        const auto read = WishlistRemoteClient::readItem(row.body);
        // Both sides must agree on whether there is a value, since the expected one is
        // dereferenced below.
        ASSERT_EQ(read.has_value(), row.addedAt.has_value());
        if (read) {
            EXPECT_EQ(read->addedAt, *row.addedAt);
        }
    }
    EXPECT_EQ(WishlistRemoteClient::readItem(item("1", "1", "\"B\""))->album, "B");
}

TEST_F(WishlistClientTest, RemoveSendsTheIdAsOnePathSegment) {
    const struct {
        const char* id;
        const char* target; // empty: nothing sent
    } cases[] = {
        {"a/b c", "/wishlist/a%2Fb%20c"},
        {"x?y#z%", "/wishlist/x%3Fy%23z%25"},
        {"&=+", "/wishlist/%26%3D%2B"},
        {"ü", "/wishlist/%C3%BC"},
        {"...", "/wishlist/..."},
        {"..", ""},
        {".", ""},
        {"", ""},
    };
    // The id is encoded as a single path segment, so the slash in "a/b c" becomes %2F instead of
    // starting another segment. "." and ".." are special in a path and could point the DELETE
    // elsewhere, and an empty id names no item, so these send nothing. "..." is an ordinary name.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.id);
        // A reply is queued even for rows that send nothing. All are the same 204, so one left
        // over changes nothing for the next row.
        fake.enqueue(status(204));
        const size_t before = fake.requests().size();
        finish(client.remove(row.id));
        const auto requests = fake.requests();
        if (*row.target == '\0') {
            EXPECT_EQ(requests.size(), before);
            continue;
        }
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().method, "DELETE");
        EXPECT_EQ(requests.back().target, row.target);
        EXPECT_EQ(requests.back().header("Authorization"), "Bearer T1");
        EXPECT_TRUE(requests.back().body.isEmpty());
    }
    // Signed out, remove returns normally without a request.
    token.reset();
    const size_t before = fake.requests().size();
    finish(client.remove("x"));
    EXPECT_EQ(fake.requests().size(), before);
}

TEST_F(WishlistClientTest, SearchOutcomes) {
    const QByteArray one = R"({"results":[{"title":"T","artist":"A","appleUrl":"https://s/1"}]})";
    const struct {
        const char* name;
        FakeReply reply;
        std::variant<std::vector<SongSearchResult>, SearchError::Kind> expected;
    } cases[] = {
        {"one", FakeReply::json(one),
         std::vector{
             SongSearchResult{"T", "A", std::nullopt, std::nullopt, "https://s/1", std::nullopt}}},
        {"empty", FakeReply::json(R"({"results":[]})"), std::vector<SongSearchResult>{}},
        {"429", status(429), SearchError::Kind::Busy},
        {"503", status(503), SearchError::Kind::Failed},
        {"no appleUrl", FakeReply::json(R"({"results":[{"title":"T","artist":"A"}]})"),
         SearchError::Kind::Failed},
        {"not json", status(200, "<html>"), SearchError::Kind::Failed},
    };
    // Status 429 is told apart as Busy; other bad statuses and unreadable bodies are Failed. The
    // query travels as a JSON string, so its quotes are escaped while "&" stays as it is.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        fake.enqueue(row.reply);
        EXPECT_EQ(searched(client, "Rock & Roll \"x\""), row.expected);
        const auto request = fake.requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/share/search");
        EXPECT_EQ(request.body, R"({"query":"Rock & Roll \"x\""})");
        EXPECT_EQ(request.header("Authorization"), "Bearer T1");
    }
    // Unlike add and remove, search works without a token: the request goes out and just lacks the
    // Authorization header.
    token.reset();
    fake.enqueue(FakeReply::json(R"({"results":[]})"));
    // The cast gives both sides the same variant type. The call inside decltype is not evaluated,
    // so it sends no second search.
    EXPECT_EQ(searched(client, "q"),
              (decltype(searched(client, ""))(std::vector<SongSearchResult>{})));
    EXPECT_EQ(fake.requests().back().header("Authorization"), "");
}

TEST(WishlistLookups, CatalogueLookupsFallBackAndNeverFail) {
    FakeHttpServer catalogue;
    QtHttpTransport transport{loopback()};
    OnlineServices services = loopback();
    services.albumSearchBase = catalogue.url();
    services.storeWebBase = QUrl("https://store.test");
    // The addresses in the reply point at the fake server itself, so they are loopback http ones,
    // which the settings above allow.
    const QByteArray reply =
        R"({"resultCount":2,"results":[{"collectionName":"One","trackViewUrl":")" +
        catalogue.url("/t/1").toEncoded() + R"(","previewUrl":")" +
        catalogue.url("/p/1.m4a").toEncoded() + R"("},{"collectionName":"Two","trackViewUrl":")" +
        catalogue.url("/t/2").toEncoded() + R"(","previewUrl":")" +
        catalogue.url("/p/2.m4a").toEncoded() + R"("}]})";

    catalogue.enqueue(FakeReply::json(reply));
    // "two" matches the collection "Two" regardless of case, so the second preview is chosen, and
    // the album raises the limit to 10.
    EXPECT_EQ(finish(WishlistLinks::previewURL(transport, services, "T", "A", "two")),
              catalogue.url("/p/2.m4a"));
    EXPECT_EQ(catalogue.targets().back(), "/search?term=T%20A&entity=song&limit=10");

    catalogue.enqueue(FakeReply::json(reply));
    // Without an album the first result is taken, and app=itunes is added to its address.
    EXPECT_EQ(finish(WishlistLinks::storeURL(transport, services, "T", "A", std::nullopt)),
              QUrl(catalogue.url("/t/1").toString() + "?app=itunes"));
    EXPECT_EQ(catalogue.targets().back(), "/search?term=T%20A&entity=song&limit=1");

    const QUrl fallback("https://store.test/search?term=Rock%20%26%20Roll%20A&app=itunes");
    FakeReply slow = FakeReply::json(reply);
    slow.delay = 2s;
    FakeReply nothing = FakeReply::json(R"({"results":[]})");
    // An empty list, two error statuses and a late answer lead to the same search address. The 500
    // has a usable body that must be ignored, and the slow reply is correct but takes 2 s against
    // a limit of 200 ms.
    const FakeReply failing[] = {nothing, status(500, reply), status(404), slow};
    for (const auto& answer : failing) {
        catalogue.enqueue(answer);
        EXPECT_EQ(finish(WishlistLinks::storeURL(transport, services, "Rock & Roll", "A",
                                                 std::nullopt, 200ms)),
                  fallback);
    }
    // A preview has no substitute address, so a failed lookup gives nullopt here.
    catalogue.enqueue(status(503));
    EXPECT_EQ(finish(WishlistLinks::previewURL(transport, services, "T", "A", std::nullopt)),
              std::nullopt);
}

} // namespace
} // namespace vorrata
