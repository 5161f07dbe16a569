/*
 * Checks how the album art and artist picture clients build search addresses, pick a picture
 * address from a JSON answer and download it. The first tests call the static functions directly
 * on tables of texts, without a network. The fixture tests then run the whole path, search first
 * and picture second, through the real transport against a local fake server, and read the fake's
 * log of request targets to see what was asked for. That log grows through a test, so tests that
 * need one step alone note its length beforehand.
 */
#include "lyrics/DeezerArtistImageClient.h"
#include "lyrics/ITunesArtClient.h"

#include "net/QtHttpTransport.h"

#include "fakes/ArtworkFake.h"
#include "fakes/FakeHttpServer.h"
#include "support/QtPrinters.h"

#include "OversizedJson.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;

// Used only to build and compare addresses; no request is sent to it.
const QUrl kBase(QStringLiteral("https://catalogue.example"));

// Names go into the query as given, joined by one space and percent-encoded but not trimmed:
// "Artist " and "Album" give two %20 in a row, and two empty names leave just the joining space.
// The plus sign has to become %2B, since form decoding reads a bare plus as a space.
TEST(ITunesArtClient, SearchUrlCarriesTheNamesVerbatim) {
    struct Case {
        std::string artist, album, query;
    };
    const std::vector<Case> cases = {
        {"Artist", "Album", "term=Artist%20Album&entity=album&limit=5"},
        {"Artist ", "Album", "term=Artist%20%20Album&entity=album&limit=5"},
        {"AC+DC", "Back & Forth", "term=AC%2BDC%20Back%20%26%20Forth&entity=album&limit=5"},
        {"../x/y", "\"Q\"\nNew", "term=..%2Fx%2Fy%20%22Q%22%0ANew&entity=album&limit=5"},
        {"björk", "Homogenic", "term=bj%C3%B6rk%20Homogenic&entity=album&limit=5"},
        {"", "", "term=%20&entity=album&limit=5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.artist + " / " + c.album);
        const auto url = ITunesArtClient::searchURL(kBase, c.artist, c.album, 5);
        ASSERT_TRUE(url);
        // FullyEncoded matters here, because the default text form of a QUrl decodes some escapes
        // and would hide a wrongly encoded name.
        EXPECT_EQ(url->toString(QUrl::FullyEncoded).toStdString(),
                  "https://catalogue.example/search?" + c.query);
    }
    // An empty base gives no address at all, not a relative one.
    EXPECT_FALSE(ITunesArtClient::searchURL(QUrl(), "A", "B", 5));
}

// Blanks around the name are kept as %20. The caller passes no limit here; the client adds
// limit=10 itself.
TEST(DeezerArtistImageClient, SearchUrlCarriesTheNameVerbatim) {
    const auto url = DeezerArtistImageClient::searchURL(kBase, " Sigur Rós+ ");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(QUrl::FullyEncoded).toStdString(),
              "https://catalogue.example/search/artist?q=%20Sigur%20R%C3%B3s%2B%20&limit=10");
}

// The marker is the exact text 100x100bb, matched with regard to case and replaced wherever it
// stands, so two markers in one address both change. An address without it, including the empty
// one, comes back as it was; the text need not be a URL.
TEST(ITunesArtClient, ResizedReplacesEveryExactMarker) {
    struct Case {
        std::string address;
        int size;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"https://a/x/100x100bb.jpg", 600, "https://a/x/600x600bb.jpg"},
        {"https://a/100x100bb/100x100bb.jpg", 600, "https://a/600x600bb/600x600bb.jpg"},
        {"https://a/x/100x100BB.jpg", 600, "https://a/x/100x100BB.jpg"},
        {"https://a/x/cover.jpg", 600, "https://a/x/cover.jpg"},
        {"100x100bb", 1000, "1000x1000bb"},
        {"", 600, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(ITunesArtClient::resized(c.address, c.size), c.expected);
    }
}

// The chosen address also passes through the size replacement, so 100x100bb comes out as
// 600x600bb. A null or missing artwork is skipped, but a value of the wrong type refuses the whole
// answer, even when a good result stands before it. Keys that are not read may hold any type.
TEST(ITunesArtClient, BestArtworkUrlTakesTheFirstResultWithArtwork) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> expected;
    };
    // Well-formed JSON that is nested 100000 levels deep; a parser that called itself once per
    // level could run out of stack, so it has to be refused early.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::vector<Case> cases = {
        {"third result has art",
         R"({"results":[{},{"artworkUrl100":null},{"artworkUrl100":"https://a/100x100bb.jpg"},
             {"artworkUrl100":"https://b/100x100bb.jpg"}]})",
         "https://a/600x600bb.jpg"},
        {"no marker", R"({"results":[{"artworkUrl100":"https://a/cover.png"}]})",
         "https://a/cover.png"},
        {"results empty", R"({"results":[]})", std::nullopt},
        {"results missing", R"({"resultCount":0})", std::nullopt},
        {"results a number", R"({"results":3})", std::nullopt},
        {"results null", R"({"results":null})", std::nullopt},
        {"artwork a number", R"({"results":[{"artworkUrl100":100}]})", std::nullopt},
        {"wrong type after a good result",
         R"({"results":[{"artworkUrl100":"https://a/x.jpg"},{"artworkUrl100":[]}]})", std::nullopt},
        {"result not an object", R"({"results":[{"artworkUrl100":"https://a/x.jpg"},7]})",
         std::nullopt},
        {"other keys ignored",
         R"({"results":[{"artworkUrl60":5,"collectionName":null,"artworkUrl100":"https://a/x.jpg"}]})",
         "https://a/x.jpg"},
        {"top level array", R"([{"artworkUrl100":"https://a/x.jpg"}])", std::nullopt},
        {"html", "<html><body>Service Unavailable</body></html>", std::nullopt},
        {"empty", "", std::nullopt},
        {"truncated", R"({"results":[{"artworkUrl100":"https://a/x.jpg")", std::nullopt},
        {"deep nesting", deep, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ITunesArtClient::bestArtworkURL(c.body), c.expected);
    }
}

// An answer from outside may hold anything beside what is read; nesting far past any real
// answer or values packed tighter than real ones refuse the whole answer before its tree grows.
TEST(ArtworkClients, AnswersBeyondTheJsonBoundsAreRefusedWhatEverTheyHold) {
    // Cuts the closing brace off a good answer and adds one more member: {"a":1} with extra 2
    // becomes {"a":1,"extra":2}. The good text must therefore be a non-empty object that ends in
    // its brace.
    const auto padded = [](const std::string& good, const std::string& extra) {
        return good.substr(0, good.size() - 1) + R"(,"extra":)" + extra + "}";
    };
    const auto nested = test::nestedArrays;
    const std::string packed = test::packedZeros(200000);
    // Both answers are accepted on their own, so a refusal below can only come from the extra
    // member, which neither client reads.
    const std::string itunes = R"({"results":[{"artworkUrl100":"https://a/100x100bb.jpg"}]})";
    const std::string deezer = R"({"data":[{"picture_xl":"https://e/1.jpg","nb_fan":3}]})";
    struct Case {
        const char* name;
        std::string extra;
        bool read;
    };
    // The rows bracket the nesting bound: 60 nested arrays pass and 70 do not. The last row shows
    // that size alone is no reason to refuse, since one string of 1 MiB is still a single value,
    // unlike 200000 packed zeros.
    const std::vector<Case> cases = {
        {"fair nesting", nested(60), true},
        {"nesting past the bound", nested(70), false},
        {"deep nesting", nested(100000), false},
        {"tightly packed values", packed, false},
        {"long text", '"' + std::string(1 << 20, 'x') + '"', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same extra goes to both clients with one expectation, so the bounds have to hold for
        // each of them alike.
        EXPECT_EQ(ITunesArtClient::bestArtworkURL(padded(itunes, c.extra)).has_value(), c.read);
        EXPECT_EQ(DeezerArtistImageClient::bestImageURL(padded(deezer, c.extra)).has_value(),
                  c.read);
    }
}

// Within one artist picture_xl is preferred and picture_big is the fallback when the first is
// absent or a placeholder. Artists left without a usable picture drop out before fans are
// compared, so 900 or 1000 fans do not help them. Among the rest the highest count wins and a tie
// keeps the earlier entry.
TEST(DeezerArtistImageClient, BestImageUrlSkipsPlaceholdersAndPrefersTheMostFans) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> expected;
    };
    // An address with this hash segment is treated as a placeholder; an empty segment, as in
    // artist//1000x1000, counts as one too.
    const std::string blank =
        "https://e/images/artist/d41d8cd98f00b204e9800998ecf8427e/1000x1000.jpg";
    // Absent or null fans count as 0, so they beat -1 and -3. A count that is a fraction, a text
    // or too large for a number refuses the whole answer, as does a picture of the wrong type. An
    // integer above the signed 64-bit range is still accepted, but does not overtake the largest
    // signed value before it.
    const std::vector<Case> cases = {
        {"placeholder in xl, not in big",
         R"({"data":[{"picture_xl":")" + blank + R"(","picture_big":"https://e/big.jpg"}]})",
         "https://e/big.jpg"},
        {"both placeholders dropped despite the most fans",
         R"({"data":[{"picture_xl":"https://e/a.jpg","nb_fan":5},
             {"picture_xl":")" +
             blank + R"(","picture_big":")" + blank + R"(","nb_fan":900}, {"nb_fan":1000}]})",
         "https://e/a.jpg"},
        {"fans 10, 50, 50: the first 50 wins",
         R"({"data":[{"picture_xl":"https://e/1.jpg","nb_fan":10},
             {"picture_xl":"https://e/2.jpg","nb_fan":50},
             {"picture_xl":"https://e/3.jpg","nb_fan":50}]})",
         "https://e/2.jpg"},
        {"absent fans count 0",
         R"({"data":[{"picture_big":"https://e/1.jpg"},{"picture_xl":"https://e/2.jpg"},
             {"picture_xl":"https://e/3.jpg","nb_fan":-3}]})",
         "https://e/1.jpg"},
        {"negative fans lose to absent ones",
         R"({"data":[{"picture_xl":"https://e/1.jpg","nb_fan":-1},{"picture_xl":"https://e/2.jpg"}]})",
         "https://e/2.jpg"},
        {"fans beyond 64 bits of sign",
         R"({"data":[{"picture_xl":"https://e/1.jpg","nb_fan":9223372036854775807},
             {"picture_xl":"https://e/2.jpg","nb_fan":18446744073709551615}]})",
         "https://e/1.jpg"},
        {"empty image-hash segment is a placeholder",
         R"({"data":[{"picture_xl":"https://e/images/artist//1000x1000-000000-80-0-0.jpg",
             "picture_big":"https://e/images/artist//500x500-000000-80-0-0.jpg","nb_fan":99},
             {"picture_xl":"https://e/images/artist/ab12/1000x1000.jpg","nb_fan":1}]})",
         "https://e/images/artist/ab12/1000x1000.jpg"},
        {"fractional fans", R"({"data":[{"picture_xl":"https://e/1.jpg","nb_fan":1.5}]})",
         std::nullopt},
        {"fans larger than any integer",
         R"({"data":[{"picture_xl":"https://e/1.jpg","nb_fan":1e400}]})", std::nullopt},
        {"fans as text", R"({"data":[{"picture_xl":"https://e/1.jpg","nb_fan":"7"}]})",
         std::nullopt},
        {"picture a number", R"({"data":[{"picture_xl":5,"picture_big":"https://e/1.jpg"}]})",
         std::nullopt},
        {"error object without data",
         R"({"error":{"type":"Exception","message":"Quota limit exceeded","code":4}})",
         std::nullopt},
        {"data empty", R"({"data":[]})", std::nullopt},
        {"data an object", R"({"data":{}})", std::nullopt},
        {"nulls count as absent",
         R"({"data":[{"picture_xl":null,"picture_big":"https://e/1.jpg","nb_fan":null}]})",
         "https://e/1.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeezerArtistImageClient::bestImageURL(c.body), c.expected);
    }
}

// The two clients against a local fake: "/search..." answers with the scripted body, in which
// "BASE" stands for the fake's own address; "/img/..." answers as the case says.
class ArtworkClientsTest : public testing::Test {
protected:
    // Both searches are pointed at the same fake, which tells them apart by path. The fake speaks
    // plain http on the local machine, so loopback has to be allowed explicitly in the services
    // handed to the clients.
    ArtworkClientsTest() {
        services.albumSearchBase = fake.url();
        services.artistSearchBase = fake.url();
        services.allowLoopbackHttp = true;
    }

    // Replaces the handler, so a test can call it again to script the next round. The earlier
    // targets stay in the fake's log.
    void answer(std::string searchBody, FakeReply image) {
        const QByteArray base = fake.url().toString().toUtf8();
        QByteArray body = QByteArray::fromStdString(searchBody);
        body.replace("BASE", base);
        // Body and image are captured by value because the handler runs later, after this method
        // has returned and its locals are gone.
        fake.setHandler([body, image](const FakeRequest& request) {
            if (request.target.startsWith("/search")) {
                return FakeReply::json(body);
            }
            if (request.target.startsWith("/img/")) {
                return image;
            }
            FakeReply missing;
            missing.status = 404;
            return missing;
        });
    }

    // Keeps whatever is not a search instead of asking for "/img/", so a request to an unexpected
    // path would also show up and fail the comparison.
    std::vector<QByteArray> imageTargets() const {
        std::vector<QByteArray> images;
        for (const QByteArray& target : fake.targets()) {
            if (!target.startsWith("/search")) {
                images.push_back(target);
            }
        }
        return images;
    }

    // The body holds the test picture for the given format; no content type is set here, so the
    // cases that are accepted rest on the bytes.
    static FakeReply picture(const QByteArray& format) {
        FakeReply reply;
        reply.body = test::fakePicture(format);
        return reply;
    }

    // Declared before the transport, so it is destroyed after it and the server outlives the
    // object that sends requests to it.
    FakeHttpServer fake;
    OnlineServices services;
    // The transport takes its own settings, separate from those the clients get. It is built
    // before the constructor body sets the flag in services, so it cannot copy it from there and
    // makes its own value.
    QtHttpTransport transport{[] {
        OnlineServices loopback;
        loopback.allowLoopbackHttp = true;
        return loopback;
    }()};
};

FakeReply withStatus(int status, QByteArray body = {}) {
    FakeReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// The location is passed on unchecked, so a test can point the redirect at a scheme that must not
// be followed.
FakeReply redirectTo(QByteArray location) {
    FakeReply reply = withStatus(302);
    reply.headers.append(qMakePair(QByteArray("Location"), std::move(location)));
    return reply;
}

// Each row gives the search answer, the reply to the picture request, whether bytes should come
// back and which picture requests the fake should see. An empty request list is the stronger
// claim: file and data addresses, and one with a blank, are turned down before anything is sent.
// In the redirect row the first address is requested, but its file target yields no bytes. A 200
// reply is not enough either, since an empty body or an HTML page is refused.
TEST_F(ArtworkClientsTest, AlbumArtIsDownloadedOnlyFromAFoundFetchableImageAddress) {
    struct Case {
        const char* name;
        std::string search;
        FakeReply image;
        bool found;
        std::vector<QByteArray> imageRequests;
    };
    const std::vector<Case> cases = {
        {"third result has art",
         R"({"results":[{},{},{"artworkUrl100":"BASE/img/a/100x100bb.jpg"}]})",
         picture("jpg"),
         true,
         {"/img/a/600x600bb.jpg"}},
        {"no size marker",
         R"({"results":[{"artworkUrl100":"BASE/img/cover.png"}]})",
         picture("png"),
         true,
         {"/img/cover.png"}},
        {"results empty", R"({"results":[]})", picture("jpg"), false, {}},
        {"results missing", R"({"resultCount":1})", picture("jpg"), false, {}},
        {"results a number", R"({"results":1})", picture("jpg"), false, {}},
        {"200 with an empty body",
         R"({"results":[{"artworkUrl100":"BASE/img/e.jpg"}]})",
         withStatus(200),
         false,
         {"/img/e.jpg"}},
        {"404",
         R"({"results":[{"artworkUrl100":"BASE/img/n.jpg"}]})",
         withStatus(404, "no"),
         false,
         {"/img/n.jpg"}},
        {"html page with 200",
         R"({"results":[{"artworkUrl100":"BASE/img/h.jpg"}]})",
         withStatus(200, "<html><body>Rate limited</body></html>"),
         false,
         {"/img/h.jpg"}},
        {"file address",
         R"({"results":[{"artworkUrl100":"file:///etc/passwd"}]})",
         picture("jpg"),
         false,
         {}},
        {"data address",
         R"({"results":[{"artworkUrl100":"data:image/png;base64,iVBORw0KGgo="}]})",
         picture("jpg"),
         false,
         {}},
        {"address with blanks",
         R"({"results":[{"artworkUrl100":"BASE/img/a b.jpg"}]})",
         picture("jpg"),
         false,
         {}},
        {"redirect to a local file",
         R"({"results":[{"artworkUrl100":"BASE/img/r.jpg"}]})",
         redirectTo("file:///etc/hostname"),
         false,
         {"/img/r.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.search, c.image);
        // The log runs on over all rows, so the count taken here marks where this row's picture
        // requests begin.
        const size_t before = imageTargets().size();
        const auto bytes = QCoro::waitFor(
            ITunesArtClient::fetchAlbumArt(transport, services, "Artist", "Album", {}));
        EXPECT_EQ(bytes.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(*bytes, c.image.body);
        }
        const auto images = imageTargets();
        // Only the part of the list after the mark is compared; the cast is there because iterator
        // arithmetic takes a signed offset.
        EXPECT_EQ(std::vector<QByteArray>(images.begin() + static_cast<long>(before), images.end()),
                  c.imageRequests);
    }
}

// The first half looks up the address and then the bytes of the same scripted artist; the second
// half shows that an error object without data ends the lookup after its search.
TEST_F(ArtworkClientsTest, ArtistPhotoIsTheChosenPictureAndNothingWithoutASearchResult) {
    answer(R"({"data":[{"picture_xl":"BASE/img/1.webp","nb_fan":3}]})", picture("webp"));
    const auto url = QCoro::waitFor(
        DeezerArtistImageClient::imageURL(transport, services, "Björk & Friends", {}));
    ASSERT_TRUE(url);
    // Only the path is compared, since the rest of the address belongs to the fake and is not
    // fixed in the test.
    EXPECT_EQ(url->path(), "/img/1.webp");
    const auto bytes =
        QCoro::waitFor(DeezerArtistImageClient::fetchImage(transport, services, "Björk", {}));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, test::fakePicture("webp"));
    // The front of the log is the search made by the first lookup, whose name holds the ampersand
    // that must become %26 to stay inside the query value.
    EXPECT_EQ(fake.targets().front(), "/search/artist?q=Bj%C3%B6rk%20%26%20Friends&limit=10");

    answer(R"({"error":{"type":"DataException","code":800}})", picture("webp"));
    // Counted after the earlier requests, so the difference is what the failing lookup alone has
    // sent.
    const size_t before = fake.targets().size();
    EXPECT_FALSE(QCoro::waitFor(DeezerArtistImageClient::fetchImage(transport, services, "X", {})));
    EXPECT_EQ(fake.targets().size(), before + 1); // the search only
}

// The refused addresses cover other schemes, a relative path, plain http to a host that is not
// loopback, an empty text, and texts with blanks in them.
TEST_F(ArtworkClientsTest, DownloadRefusesAddressesOutsideTheTransportsChecks) {
    // The fake would serve a good picture for any "/img/" path, so a refusal below cannot be
    // blamed on the reply.
    answer("{}", picture("png"));
    for (const std::string address :
         {"file:///etc/passwd", "qrc:/x.png", "data:image/png;base64,AAAA", "/img/relative.png",
          "http://example.com/img/x.png", "", "not an address", "https://exämple.invalid/ x"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(
            QCoro::waitFor(DeezerArtistImageClient::download(transport, services, address, {})));
    }
    // Has to come before the download below, which does reach the fake. That last call shows that
    // the same setup accepts a proper address.
    EXPECT_TRUE(fake.targets().empty());
    EXPECT_TRUE(QCoro::waitFor(DeezerArtistImageClient::download(
        transport, services, fake.url("/img/ok.png").toString().toStdString(), {})));
}

// Three calls are made: two searches and one direct download. Each must give up with no result,
// and must have asked the transport for exactly the configured timeout. The test compares the
// requested timeouts instead of measuring time, so a slow machine does not upset it.
TEST_F(ArtworkClientsTest, ACatalogueThatNeverAnswersCostsTheLookupTimeoutAndNoMore) {
    // Every request taken and held, the search as much as the picture.
    fake.setHandler([](const FakeRequest&) {
        FakeReply held;
        held.stall = true;
        return held;
    });
    // Shortened before the first call, because each of the three calls waits until its request
    // times out, about 0.6 seconds together.
    services.lookupTimeout = std::chrono::milliseconds(200);
    // What each request asked the transport to wait for, on the way to the real one.
    struct Recording final : HttpTransport {
        // Keeps a reference, so the wrapped transport has to outlive this object; here it is a
        // member of the fixture.
        explicit Recording(HttpTransport& inner) : inner(inner) {}
        QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop) override {
            // Read before the request is moved into the inner transport, after which its contents
            // may no longer be relied on.
            timeouts.push_back(request.timeout);
            return inner.send(std::move(request), std::move(stop));
        }
        HttpTransport& inner;
        std::vector<std::chrono::milliseconds> timeouts;
    } recording(transport);
    EXPECT_FALSE(
        QCoro::waitFor(ITunesArtClient::fetchAlbumArt(recording, services, "Artist", "Album", {})));
    EXPECT_FALSE(QCoro::waitFor(DeezerArtistImageClient::imageURL(recording, services, "Ann", {})));
    EXPECT_FALSE(QCoro::waitFor(DeezerArtistImageClient::download(
        recording, services, fake.url("/img/held.png").toString().toStdString(), {})));
    // One request for each call: no retry after a timeout, and no picture request after a search
    // that failed.
    EXPECT_EQ(fake.targets().size(), 3U);
    EXPECT_EQ(recording.timeouts, std::vector<std::chrono::milliseconds>(3, services.lookupTimeout));
}

} // namespace
} // namespace vorrata
