#include "server/HttpServer.h"

#include "base/Log.h"
#include "server/Router.h"
#include "server/ServerTLS.h"
#include "server/ServerTLSKeyStore.h"
#include "support/TlsTestClient.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

namespace vorrata {
namespace {

using test::TlsTestClient;

// A router of its own: the listener's limits, timeouts and streaming, apart from the routes.
class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = test::makeTemporaryFolder("http") / "song.bin";
        auto go = [](auto&, auto&, auto&) { return std::optional<HttpResponse>(); };
        auto bodySize = [](const RouteRequest& r) {
            return HttpResponse::json(200, std::to_string(r.http.body.size()));
        };
        router.add(Route::Ping, {go, AnswerInline{[](const RouteRequest&) {
                                     return HttpResponse::json(200, R"({"ok":true})");
                                 }}});
        router.add(Route::Pair, {go, AnswerOnPool{bodySize}});
        router.add(Route::Edits, {go, AnswerOnPool{bodySize}});
        router.add(Route::Register, {go, AnswerOnPool{[](const RouteRequest&) -> HttpResponse {
                                         throw std::runtime_error("disk on fire at /secret/path");
                                     }}});
        router.add(Route::AlbumArt,
                   {[](auto&, auto&, auto&) { return std::optional(HttpResponse::empty(403)); },
                    AnswerInline{[](const RouteRequest&) { return HttpResponse::empty(200); }}});
        // A JSON string of as many bytes as the path asks, on the work pool like the documents.
        router.add(Route::Catalog,
                   {go, AnswerOnPool{[](const RouteRequest& r) {
                        std::string text(std::stoul(std::string(r.match.rawParameter)), 'x');
                        for (size_t i = 0; i < text.size(); i += 1000)
                            text[i] = static_cast<char>('a' + i / 1000 % 26);
                        return HttpResponse::json(200, '"' + text + '"');
                    }}});
        router.add(Route::Music, {go, AnswerInline{[this](const RouteRequest&) {
                                      return HttpResponse::fromFile(file, "audio/flac");
                                  }}});
    }

    void listen() {
        server = std::make_unique<HttpServer>(router, limits, timeouts, 2, 1);
        server->listen("127.0.0.1", 0, ServerTLS::make("id", keys, 1'700'000'000'000), {});
    }

    void writeFile(size_t size) {
        std::ofstream out(file, std::ios::binary);
        for (size_t i = 0; i < size; ++i)
            out.put(static_cast<char>(i * 7 % 251));
    }

    uint16_t port() { return server->boundPort(); }

    std::filesystem::path file;
    Router router;
    HttpLimits limits;
    HttpTimeouts timeouts;
    InMemoryServerTLSKeyStore keys;
    std::unique_ptr<HttpServer> server;
};

TEST_F(HttpServerTest, EveryAnswerCarriesServerDateAndLengthAndKeepsTheConnection) {
    listen();
    TlsTestClient client(port());
    for (const char* target : {"/ping", "/nowhere", "/ping/"}) {
        SCOPED_TRACE(target);
        auto answer = client.request("GET", target);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->fields["server"], "Vorrata");
        EXPECT_TRUE(answer->has("date"));
        EXPECT_EQ(answer->fields["content-length"], std::to_string(answer->body.size()));
        EXPECT_FALSE(answer->has("transfer-encoding"));
    }
    EXPECT_EQ(client.request("HEAD", "/ping")->status, 404);
}

// Small answers go out with their head in one buffer, large ones after it as they stand: each
// arrives whole, and the connection goes on.
TEST_F(HttpServerTest, AnswersOfEverySizeArriveWholeOnAKeptConnection) {
    listen();
    TlsTestClient client(port());
    for (size_t size :
         {size_t{0}, size_t{100}, size_t{65'534}, size_t{65'535}, size_t{3'000'000}}) {
        SCOPED_TRACE(size);
        auto answer = client.request("GET", "/catalog/" + std::to_string(size));
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->body.size(), size + 2);
        EXPECT_EQ(answer->fields["content-length"], std::to_string(size + 2));
        for (size_t i = 0; i < size; i += 1000)
            ASSERT_EQ(answer->body[i + 1], static_cast<char>('a' + i / 1000 % 26)) << i;
        EXPECT_EQ(answer->body.back(), '"');
    }
    EXPECT_EQ(client.request("GET", "/ping")->body, R"({"ok":true})");
}

// A connection reads each request into the storage of the one before: a request sees only its
// own fields and body, however many the previous one had, pipelined or not.
TEST_F(HttpServerTest, EachRequestOnAKeptConnectionSeesOnlyItsOwnFieldsAndBody) {
    router.add(Route::Lyrics, {[](auto&, auto&, auto&) { return std::optional<HttpResponse>(); },
                               AnswerInline{[](const RouteRequest& r) {
                                   std::string seen = r.http.target + "|";
                                   for (const auto& [name, value] : r.http.fields)
                                       seen += name + "=" + value + ";";
                                   return HttpResponse::json(200, seen);
                               }}});
    listen();
    TlsTestClient client(port());
    std::string key(60, 'k');
    EXPECT_EQ(client.request("GET", "/lyrics/a", {}, {{"Authorization", key}, {"X-A", "1"}})->body,
              "/lyrics/a|Host=127.0.0.1;Authorization=" + key + ";X-A=1;");
    EXPECT_EQ(client.request("GET", "/lyrics/bb")->body, "/lyrics/bb|Host=127.0.0.1;");
    EXPECT_EQ(client.request("POST", "/pair", std::string(70'000 - 5'000, 'x'))->body, "65000");
    EXPECT_EQ(client.request("POST", "/pair", "{}")->body, "2");
    client.sendRaw("GET /lyrics/c HTTP/1.1\r\nHost: v\r\nX-B: 2\r\nX-C: 3\r\n\r\n"
                   "GET /lyrics/d HTTP/1.1\r\nHost: v\r\n\r\n");
    EXPECT_EQ(client.readResponse()->body, "/lyrics/c|Host=v;X-B=2;X-C=3;");
    EXPECT_EQ(client.readResponse()->body, "/lyrics/d|Host=v;");
}

TEST_F(HttpServerTest, OversizedRequestsAreRefusedAndClosed) {
    listen();
    struct Row {
        const char* name;
        std::string request;
        int status;
    } rows[] = {
        {"header bytes", "GET /ping HTTP/1.1\r\nHost: v\r\nX: " + std::string(81'920, 'a') + "\r\n\r\n", 431},
        {"field count",
         [] {
             std::string r = "GET /ping HTTP/1.1\r\nHost: v\r\n";
             for (int i = 0; i < 1001; ++i)
                 r += "X-" + std::to_string(i) + ": 1\r\n";
             return r + "\r\n";
         }(),
         431},
        {"body over 64 KiB", "POST /pair HTTP/1.1\r\nHost: v\r\nContent-Length: 65537\r\n\r\n", 413},
        {"chunked body over 64 KiB",
         "POST /pair HTTP/1.1\r\nHost: v\r\nTransfer-Encoding: chunked\r\n\r\n10001\r\n" +
             std::string(65'537, 'x') + "\r\n0\r\n\r\n",
         413},
        {"not HTTP", "HELLO\r\n\r\n", 400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TlsTestClient client(port());
        client.sendRaw(row.request);
        auto answer = client.readResponse();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, row.status) << row.name;
        EXPECT_TRUE(answer->body.empty());
        EXPECT_TRUE(client.serverClosed());
    }
    TlsTestClient client(port());
    EXPECT_EQ(client.request("POST", "/pair", std::string(65'536, 'x'))->body, "65536");
    std::string large(1'000'000, 'e');
    EXPECT_EQ(client.request("POST", "/edits/d", large)->body, "1000000");
}

TEST_F(HttpServerTest, ARefusedRequestIsAnsweredWithoutReadingItsBody) {
    listen();
    TlsTestClient client(port());
    client.sendRaw("GET /album-art/a HTTP/1.1\r\nHost: v\r\nContent-Length: 1000000\r\n\r\n");
    auto answer = client.readResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 403);
    EXPECT_TRUE(client.serverClosed());
}

TEST_F(HttpServerTest, AThrowingHandlerAnswers500AndLogsTheCauseOnly) {
    listen();
    test::TlsTestClient client(port());
    LogCapture capture;
    auto answer = client.request("POST", "/register", "{}");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_TRUE(answer->body.empty());
    EXPECT_TRUE(capture.contains("disk on fire"));
    EXPECT_EQ(client.request("GET", "/ping")->status, 200) << "the connection goes on";
}

TEST_F(HttpServerTest, FilesStreamWholeAndAShrinkingFileEndsTheConnection) {
    writeFile(1'000'003);
    listen();
    {
        TlsTestClient client(port());
        auto answer = client.request("GET", "/music/s");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->fields["content-type"], "audio/flac");
        ASSERT_EQ(answer->body.size(), 1'000'003u);
        EXPECT_EQ(static_cast<unsigned char>(answer->body[999'999]), 999'999 * 7 % 251);
    }
    std::filesystem::remove(file);
    EXPECT_EQ(TlsTestClient(port()).request("GET", "/music/s")->status, 404);

    // Truncate once the first chunks are out: the length was promised, so the peer sees the
    // connection end early rather than a short body that looks whole.
    writeFile(50'000'000);
    TlsTestClient client(port());
    client.sendRaw("GET /music/s HTTP/1.1\r\nHost: v\r\n\r\n");
    char buffer[1024];
    boost::asio::read(client.stream(), boost::asio::buffer(buffer));
    std::filesystem::resize_file(file, 100'000);
    boost::beast::error_code ec;
    size_t total = 0;
    while (!ec)
        total += client.stream().read_some(boost::asio::buffer(buffer), ec);
    EXPECT_LT(total, 50'000'000u);
}

TEST_F(HttpServerTest, EachStalledOrBadPeerEndsOnlyItsOwnConnection) {
    // The handshake's limit leaves room for a loaded machine's good handshakes, and the idle one
    // outlasts the whole test for the healthy peer.
    timeouts.handshake = std::chrono::milliseconds(3000);
    timeouts.header = std::chrono::milliseconds(600);
    timeouts.write = std::chrono::milliseconds(300);
    timeouts.idle = std::chrono::milliseconds(120000);
    writeFile(64 * 1024 * 1024);
    listen();
    TlsTestClient healthy(port());

    // Plain HTTP on the TLS port.
    TlsTestClient plain(port(), 0, false);
    boost::asio::write(boost::beast::get_lowest_layer(plain.stream()),
                       boost::asio::buffer(std::string("GET /ping HTTP/1.1\r\nHost: v\r\n\r\n")));
    EXPECT_TRUE(plain.serverClosed());

    // TLS 1.1 is refused, even with every old cipher offered.
    auto old =
        test::runProcess({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port()),
                          "-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0", "-brief"});
    EXPECT_NE(old.exitCode, 0) << old.output;
    EXPECT_NE(old.output.find("protocol version"), std::string::npos) << old.output;

    // A handshake that never comes.
    TlsTestClient silent(port(), 0, false);
    EXPECT_TRUE(silent.serverClosed());

    // One header byte at a time, slower than the header timeout allows.
    TlsTestClient slow(port());
    std::string line = "GET /ping HTTP/1.1\r\nHost: v\r\nX: ";
    bool cut = false;
    for (int i = 0; i < 20 && !cut; ++i) {
        try {
            slow.sendRaw(std::string(1, line[static_cast<size_t>(i) % line.size()]));
        } catch (const boost::system::system_error&) {
            cut = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(cut || slow.serverClosed());

    // A client that asks for a large file and stops reading.
    TlsTestClient stalled(port());
    stalled.sendRaw("GET /music/s HTTP/1.1\r\nHost: v\r\n\r\n");
    // Many times the write timeout, so a loaded machine's late timer still fires in it.
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    boost::beast::error_code ec;
    std::vector<char> sink(1 << 20);
    size_t total = 0;
    while (!ec)
        total += stalled.stream().read_some(boost::asio::buffer(sink), ec);
    EXPECT_LT(total, 64u * 1024 * 1024) << "the stalled write was cut";

    EXPECT_EQ(healthy.request("GET", "/ping")->status, 200);
}

// A request is framed by its length or by "chunked" alone. Any other transfer coding, a coding
// beside a length, or a folded field is answered 400 and the connection closes, so nothing
// hidden in the body is ever read as a request of its own.
TEST_F(HttpServerTest, OnlyOneFramingIsReadAndAnythingElseClosesTheConnection) {
    listen();
    const std::string hidden = "GET /ping HTTP/1.1\r\nHost: v\r\n\r\n";
    const std::string length = std::to_string(hidden.size());
    const std::pair<const char*, std::string> refused[] = {
        {"unknown coding", "POST /pair HTTP/1.1\r\nHost: v\r\nTransfer-Encoding: xchunked\r\n\r\n" + hidden},
        {"unknown coding on a GET",
         "GET /ping HTTP/1.1\r\nHost: v\r\nTransfer-Encoding: xchunked\r\n\r\n" + hidden},
        {"a coding before chunked",
         "POST /pair HTTP/1.1\r\nHost: v\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + hidden},
        {"chunked not last",
         "POST /pair HTTP/1.1\r\nHost: v\r\nTransfer-Encoding: chunked, identity\r\n\r\n" + hidden},
        {"chunked twice",
         "POST /pair HTTP/1.1\r\nHost: v\r\nTransfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n" + hidden},
        {"two fields", "POST /pair HTTP/1.1\r\nHost: v\r\nTransfer-Encoding: xchunked\r\n"
                       "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
                           hidden},
        {"a coding then a length", "POST /pair HTTP/1.1\r\nHost: v\r\nTransfer-Encoding: xchunked\r\n"
                                   "Content-Length: " +
                                       length + "\r\n\r\n" + hidden},
        {"a length then chunked", "POST /pair HTTP/1.1\r\nHost: v\r\nContent-Length: 5\r\n"
                                  "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
                                      hidden},
        {"chunked in HTTP/1.0",
         "POST /pair HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + hidden},
        {"a folded field", "GET /ping HTTP/1.1\r\nHost: v\r\nX-A: one\r\n two\r\n\r\n" + hidden},
        {"a field folded with a tab", "GET /ping HTTP/1.1\r\nHost: v\r\nX-A: one\r\n\ttwo\r\n\r\n" + hidden},
        {"a fold after the start line", "GET /ping HTTP/1.1\r\n X-A: one\r\nHost: v\r\n\r\n" + hidden},
    };
    for (const auto& [name, request] : refused) {
        SCOPED_TRACE(name);
        TlsTestClient client(port());
        client.sendRaw(request);
        auto answer = client.readResponse();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400);
        EXPECT_TRUE(client.serverClosed()) << "the hidden request is never answered";
    }
    TlsTestClient client(port());
    client.sendRaw(
        "POST /pair HTTP/1.1\r\nHost: v\r\nTransfer-Encoding:  Chunked \r\n\r\n3\r\nabc\r\n0\r\n\r\n" +
        hidden);
    auto chunked = client.readResponse();
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->body, "3");
    EXPECT_EQ(client.readResponse()->body, R"({"ok":true})");
}

// Whether the server closed the connection; false when it is still open after a long wait.
bool closedByServer(TlsTestClient& client) {
    boost::beast::error_code ec;
    char byte;
    boost::beast::get_lowest_layer(client.stream()).expires_after(std::chrono::seconds(20));
    client.stream().read_some(boost::asio::buffer(&byte, 1), ec);
    return ec && ec != boost::beast::error::timeout;
}

bool answersPing(TlsTestClient& client) {
    try {
        auto answer = client.request("GET", "/ping");
        return answer && answer->status == 200;
    } catch (const boost::system::system_error&) {
        return false;
    }
}

// Admits a request that carries the key "k" as a paired phone's; refuses any other.
std::optional<HttpResponse> phoneKey(const HttpRequest& request, const RouteMatch&, KeyCheck& key) {
    if (request.field("authorization") != "k") {
        return HttpResponse::empty(403);
    }
    key.outcome = KeyCheck::Outcome::Granted;
    key.deviceId = "phone";
    return std::nullopt;
}

// The manifest as a paired phone fetches it: 200 on a connection that is let in.
bool fetchesManifest(TlsTestClient& client) {
    try {
        auto answer = client.request("GET", "/manifest/phone", {}, {{"Authorization", "k"}});
        return answer && answer->status == 200;
    } catch (const boost::system::system_error&) {
        return false;
    }
}

// Past the cap of one address a connection takes the place of one of that address. When all
// places are taken, the newcomer takes the place of a connection that has shown no key: the
// one accepted first from the address that holds the most; a connection with a key is never
// closed for that, and a share of the places is kept for such connections.
TEST_F(HttpServerTest, AFullServerMakesRoomFromConnectionsWithoutAKey) {
    router.add(Route::Manifest, {phoneKey, AnswerInline{[](const RouteRequest&) {
                                     return HttpResponse::json(200, "{}");
                                 }}});
    limits.connectionsPerAddress = 3;
    limits.connections = 6;
    limits.keyedPlaces = 2;
    listen();
    auto connect = [&](const char* from) {
        return std::make_unique<TlsTestClient>(port(), 0, true, from);
    };
    auto key = [](TlsTestClient& client) { return fetchesManifest(client); };
    auto first1 = connect("127.0.0.1");
    auto second1 = connect("127.0.0.1");
    auto third1 = connect("127.0.0.1");
    // Three from one address: the fourth takes the place of the one that waited longest.
    auto fourth1 = connect("127.0.0.1");
    EXPECT_TRUE(closedByServer(*first1));
    auto first2 = connect("127.0.0.2");
    // Four places are all those without a key may hold: the fifth takes the place of the
    // first from the address with the most.
    auto first3 = connect("127.0.0.3");
    EXPECT_TRUE(closedByServer(*second1));
    EXPECT_TRUE(answersPing(*third1));

    auto phone = connect("127.0.0.4");
    EXPECT_TRUE(closedByServer(*third1));
    ASSERT_TRUE(key(*phone));
    auto tablet = connect("127.0.0.4");
    ASSERT_TRUE(key(*tablet));
    // Six places: two with a key, four without. Each address now holds one connection without
    // a key, so the one accepted first goes.
    auto first5 = connect("127.0.0.5");
    auto first6 = connect("127.0.0.6");
    EXPECT_TRUE(closedByServer(*fourth1));
    for (auto* client : {first2.get(), first3.get(), first5.get(), first6.get()}) {
        EXPECT_TRUE(answersPing(*client));
    }
    std::vector<std::unique_ptr<TlsTestClient>> crowd;
    for (int i = 0; i < 8; ++i) {
        crowd.push_back(connect(("127.0.0." + std::to_string(10 + i)).c_str()));
    }
    EXPECT_TRUE(answersPing(*crowd.back()));
    EXPECT_TRUE(key(*phone)) << "a connection with a key is never closed for room";
    EXPECT_TRUE(key(*tablet));

    // Every place held by a connection with a key: a newcomer is turned away.
    server.reset();
    limits.connections = 3;
    limits.keyedPlaces = 1;
    listen();
    std::vector<std::unique_ptr<TlsTestClient>> keyed;
    for (int i = 0; i < 3; ++i) {
        keyed.push_back(connect("127.0.0.8"));
        ASSERT_TRUE(key(*keyed.back()));
    }
    EXPECT_THROW(connect("127.0.0.9"), boost::system::system_error);
    for (auto& client : keyed) {
        EXPECT_TRUE(key(*client));
    }
    keyed.pop_back();
    // The server sees the close when its read ends; until then the place is still taken.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::unique_ptr<TlsTestClient> late;
    while (!late && std::chrono::steady_clock::now() < deadline) {
        try {
            late = connect("127.0.0.9");
        } catch (const boost::system::system_error&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_TRUE(late);
    EXPECT_TRUE(answersPing(*late));
}

// An address full of connections that finished their handshake and sit idle (another program
// behind the phone's own address, a NAT) keeps no phone out: a newcomer takes the place of the
// one that waited longest, first without a key, then a paired device's between two requests,
// and never one whose request is being answered.
TEST_F(HttpServerTest, AFullAddressGivesUpItsIdlestConnectionNeverOneBeingAnswered) {
    router.add(Route::Manifest, {phoneKey, AnswerInline{[](const RouteRequest&) {
                                     return HttpResponse::json(200, "{}");
                                 }}});
    router.add(Route::Music, {phoneKey, AnswerInline{[this](const RouteRequest&) {
                                  return HttpResponse::fromFile(file, "audio/flac");
                              }}});
    // A pairing whose answer waits until the test gives it.
    std::mutex pairingMutex;
    std::function<void(HttpResponse)> pairingReply;
    router.add(Route::Pair,
               {[](auto&, auto&, auto&) { return std::optional<HttpResponse>(); },
                AnswerLater{[&](const RouteRequest&, std::function<void(HttpResponse)> reply) {
                                std::lock_guard lock(pairingMutex);
                                pairingReply = std::move(reply);
                            },
                            std::nullopt}});
    // Far more than the sockets' buffers hold: the song is still on its way when it stops
    // being read.
    const size_t songBytes = 48 * 1024 * 1024;
    writeFile(songBytes);
    limits.connectionsPerAddress = 4;
    listen();
    auto connect = [&] { return std::make_unique<TlsTestClient>(port(), 0, true, "127.0.0.1"); };

    std::deque<std::unique_ptr<TlsTestClient>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(connect());
    }
    // The paired phone, then a second phone behind the same address; each time the one that
    // lost its place comes back at once and takes the place of the next idle one.
    std::vector<std::unique_ptr<TlsTestClient>> phones;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        phones.push_back(connect());
        ASSERT_TRUE(fetchesManifest(*phones.back()));
        EXPECT_TRUE(closedByServer(*idle.front()));
        idle.pop_front();
        idle.push_back(connect());
        EXPECT_TRUE(closedByServer(*idle.front()));
        idle.pop_front();
        EXPECT_TRUE(fetchesManifest(*phones.back()));
    }
    // Full of the phones' connections between requests: a third phone takes the place of the
    // one idle longest.
    idle.clear();
    idle.push_back(connect());
    idle.push_back(connect());
    ASSERT_TRUE(fetchesManifest(*idle[0]));
    ASSERT_TRUE(fetchesManifest(*idle[1]));
    auto third = connect();
    EXPECT_TRUE(fetchesManifest(*third));
    EXPECT_TRUE(closedByServer(*phones[0]));
    EXPECT_TRUE(fetchesManifest(*phones[1]));
    phones.clear();
    idle.clear();
    third.reset();

    // A song on its way and a pairing being answered keep their places through a crowd of
    // newcomers from their address.
    server.reset();
    listen();
    auto download = connect();
    download->sendRaw("GET /music/song HTTP/1.1\r\nHost: v\r\nAuthorization: k\r\n\r\n");
    char first[1024];
    size_t firstBytes = download->stream().read_some(boost::asio::buffer(first));
    ASSERT_GT(firstBytes, 0U);
    auto pairing = connect();
    pairing->sendRaw("POST /pair HTTP/1.1\r\nHost: v\r\nContent-Length: 2\r\n\r\n{}");
    auto held = [&] {
        std::lock_guard lock(pairingMutex);
        return static_cast<bool>(pairingReply);
    };
    for (int i = 0; i < 10'000 && !held(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(held());
    std::deque<std::unique_ptr<TlsTestClient>> crowd;
    for (int i = 0; i < 8; ++i) {
        crowd.push_back(connect());
        if (crowd.size() > 2) {
            EXPECT_TRUE(closedByServer(*crowd.front()));
            crowd.pop_front();
        }
    }
    ASSERT_TRUE(answersPing(*crowd.back()));
    {
        std::lock_guard lock(pairingMutex);
        pairingReply(HttpResponse::json(200, R"({"key":"k"})"));
    }
    for (auto* client : {pairing.get(), download.get()}) {
        boost::beast::get_lowest_layer(client->stream()).expires_after(std::chrono::seconds(60));
    }
    auto paired = pairing->readResponse();
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->body, R"({"key":"k"})");
    // The rest of the song, whole.
    std::string song(first, firstBytes);
    boost::beast::error_code ec;
    while (!ec) {
        char more[64 * 1024];
        size_t n = download->stream().read_some(boost::asio::buffer(more), ec);
        song.append(more, n);
        if (song.find("\r\n\r\n") != std::string::npos &&
            song.size() - song.find("\r\n\r\n") - 4 >= songBytes) {
            break;
        }
    }
    size_t head = song.find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos) << ec.message();
    ASSERT_EQ(song.size() - head - 4, songBytes) << ec.message();
    for (size_t i = 0; i < songBytes; i += 4099) {
        ASSERT_EQ(song[head + 4 + i], static_cast<char>(i * 7 % 251)) << i;
    }
}

// Before any key is shown, the buffer a half-sent header grows takes places of its own, so one
// address cannot hold many large headers open; the same header alone is read.
TEST_F(HttpServerTest, AGrowingHeaderBeforeAnyKeyTakesPlacesUnderTheCap) {
    limits.connectionsPerAddress = 5;
    listen();
    // 70,000 bytes of header take three to five places, however the buffer grows to hold them.
    const std::string large = "GET /ping HTTP/1.1\r\nHost: v\r\nX: " + std::string(70'000, 'a');
    std::vector<std::unique_ptr<TlsTestClient>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<TlsTestClient>(port(), 0, true, "127.0.0.1"));
    }
    TlsTestClient growing(port(), 0, true, "127.0.0.1");
    growing.sendRaw(large);
    auto refused = growing.readResponse();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_TRUE(growing.serverClosed());
    for (auto& client : idle) {
        EXPECT_EQ(client->request("GET", "/ping")->status, 200);
    }

    TlsTestClient alone(port(), 0, true, "127.0.0.2");
    alone.sendRaw(large + "\r\n\r\n");
    auto answer = alone.readResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
}

// Bytes on a bare TCP connection: what the server sends back until it closes, and whether it
// closed (rather than leaving the read to time out).
struct PlainExchange {
    std::string answer;
    bool closed = false;
};

PlainExchange exchangePlain(uint16_t port, const std::string& bytes) {
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    boost::asio::write(stream, boost::asio::buffer(bytes));
    stream.expires_after(std::chrono::seconds(20));
    PlainExchange exchange;
    char buffer[4096];
    boost::beast::error_code ec;
    while (!ec) {
        size_t n = stream.read_some(boost::asio::buffer(buffer), ec);
        exchange.answer.append(buffer, n);
    }
    exchange.closed = ec != boost::beast::error::timeout;
    return exchange;
}

// A peer that speaks plain HTTP to the TLS port is told so; a hello that is not TLS (an SSLv2
// one, say) is closed at once rather than left to the handshake's limit.
TEST_F(HttpServerTest, PlainHttpIsToldAndAHelloThatIsNotTlsIsClosedAtOnce) {
    timeouts.handshake = std::chrono::milliseconds(120'000);
    listen();
    PlainExchange plain = exchangePlain(port(), "GET /ping HTTP/1.1\r\nHost: v\r\n\r\n");
    EXPECT_TRUE(plain.closed);
    EXPECT_EQ(plain.answer.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << plain.answer;
    EXPECT_NE(plain.answer.find("\r\nServer: Vorrata\r\n"), std::string::npos) << plain.answer;
    EXPECT_NE(plain.answer.find("\r\n\r\nThe plain HTTP request was sent to HTTPS port"),
              std::string::npos)
        << plain.answer;

    const std::string sslv2Hello("\x80\x2e\x01\x00\x02\x00\x15\x00\x00\x00\x10"
                                 "\x00\x00\x2f\x00\x00\x35\x00\x00\x0a\x07\x00\xc0"
                                 "0123456789abcdef",
                                 40);
    for (const std::string& hello : {sslv2Hello, std::string("\x00\x00\x00\x00", 4)}) {
        PlainExchange refused = exchangePlain(port(), hello);
        EXPECT_TRUE(refused.closed) << "closed before the handshake's limit";
        EXPECT_TRUE(refused.answer.empty());
    }
    EXPECT_EQ(TlsTestClient(port()).request("GET", "/ping")->status, 200);
}

// HTTP/1.1 names its host once; HTTP/1.0 may leave it out.
TEST_F(HttpServerTest, ARequestWithoutOneHostIsRefused) {
    listen();
    const std::pair<std::string, int> rows[] = {
        {"GET /ping HTTP/1.1\r\n\r\n", 400},
        {"GET /ping HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"GET /ping HTTP/1.1\r\nHost: a\r\nhost: a\r\n\r\n", 400},
        {"GET /ping HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"GET /ping HTTP/1.1\r\nhOsT: a\r\n\r\n", 200},
        {"GET /ping HTTP/1.0\r\n\r\n", 200},
    };
    for (const auto& [request, status] : rows) {
        SCOPED_TRACE(request);
        TlsTestClient client(port());
        client.sendRaw(request);
        auto answer = client.readResponse();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, status);
        if (status == 400) {
            EXPECT_TRUE(client.serverClosed());
        }
    }
}

// A phone's HTTP stack writes its whole body before it reads: a body refused unread is read
// away after the answer, so the answer arrives rather than a reset.
TEST_F(HttpServerTest, ARefusedUploadIsReadAwaySoItsAnswerArrives) {
    listen();
    const std::string large(17 * 1024 * 1024, 'x');
    const std::string refused(5 * 1024 * 1024, 'x');
    const std::tuple<std::string, const std::string*, int> rows[] = {
        {"POST /pair HTTP/1.1\r\nHost: v\r\nContent-Length: " + std::to_string(large.size()) +
             "\r\n\r\n",
         &large, 413},
        {"GET /album-art/a HTTP/1.1\r\nHost: v\r\nContent-Length: " +
             std::to_string(refused.size()) + "\r\n\r\n",
         &refused, 403},
    };
    for (const auto& [head, body, status] : rows) {
        SCOPED_TRACE(head);
        TlsTestClient client(port());
        client.sendRaw(head);
        // At a phone's pace over a LAN rather than loopback's: a mebibyte every 50 ms.
        for (size_t at = 0; at < body->size(); at += 1024 * 1024) {
            client.sendRaw(body->substr(at, 1024 * 1024));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        auto answer = client.readResponse();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, status);
        EXPECT_TRUE(client.serverClosed());
    }
}

// An edits body of any size is taken: its head is kept for the route, the rest read as it
// comes and let go, however many values it holds, in one piece or in chunks; the body's time
// runs afresh with every piece, so a slow upload is read to its end and only one that stalls
// is closed. A body nested past the depth any JSON read here may have is refused before the
// rest is read.
TEST_F(HttpServerTest, AnEditsBodyOfAnySizeIsReadThroughKeepingItsHead) {
    // As the real route, past a key check: a body without a key takes places of its own.
    router.add(Route::Edits,
               {[](auto&, auto&, KeyCheck& key) {
                    key.outcome = KeyCheck::Outcome::Granted;
                    return std::optional<HttpResponse>();
                },
                AnswerOnPool{[](const RouteRequest& r) {
                    return HttpResponse::json(200, std::to_string(r.http.body.size()) + "+" +
                                                       std::to_string(r.http.unkeptBodyBytes));
                }}});
    limits.editsHeadBytes = 1024 * 1024;
    timeouts.body = std::chrono::milliseconds(2'000);
    listen();
    // Empty objects up to `bytes`: millions of values, far more than any edit holds.
    auto crowd = [](size_t bytes) {
        std::string text = R"({"edits":[],"x":[{})";
        while (text.size() + 5 < bytes)
            text += ",{}";
        return text + "]}";
    };
    const std::string body = crowd(9'000'000);
    const std::string kept = std::to_string(limits.editsHeadBytes) + "+" +
                             std::to_string(body.size() - limits.editsHeadBytes);
    TlsTestClient client(port());
    EXPECT_EQ(client.request("POST", "/edits/d", R"({"edits":[]})")->body, "12+0");
    EXPECT_EQ(client.request("POST", "/edits/d", body)->body, kept);
    std::string chunked = "POST /edits/d HTTP/1.1\r\nHost: v\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (size_t at = 0; at < body.size(); at += 300'000) {
        const std::string piece = body.substr(at, 300'000);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", piece.size());
        chunked += std::string(size) + "\r\n" + piece + "\r\n";
    }
    client.sendRaw(chunked + "0\r\n\r\n");
    EXPECT_EQ(client.readResponse()->body, kept);

    // Three times the body's time, a piece well within it each time.
    const std::string slow = crowd(3'000'000);
    client.sendRaw("POST /edits/d HTTP/1.1\r\nHost: v\r\nContent-Length: " +
                   std::to_string(slow.size()) + "\r\n\r\n");
    for (size_t at = 0; at < slow.size(); at += 125'000) {
        client.sendRaw(slow.substr(at, 125'000));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    auto answer = client.readResponse();
    ASSERT_TRUE(answer) << "a slow upload was cut off";
    EXPECT_EQ(answer->body, std::to_string(limits.editsHeadBytes) + "+" +
                                std::to_string(slow.size() - limits.editsHeadBytes));

    TlsTestClient stalled(port());
    stalled.sendRaw("POST /edits/d HTTP/1.1\r\nHost: v\r\nContent-Length: " +
                    std::to_string(slow.size()) + "\r\n\r\n" + slow.substr(0, 100'000));
    std::this_thread::sleep_for(std::chrono::milliseconds(4'000));
    EXPECT_FALSE(stalled.readResponse()) << "a stalled upload is closed unanswered";

    std::string deep = R"({"edits":[)";
    deep += std::string(100, '[') + "0" + std::string(100, ']') + "]}";
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole);
        TlsTestClient sender(port());
        const std::string declared = whole ? deep : deep + std::string(9'000'000, ' ');
        sender.sendRaw("POST /edits/d HTTP/1.1\r\nHost: v\r\nContent-Length: " +
                       std::to_string(declared.size()) + "\r\n\r\n" + deep);
        // Only the nesting went, not the megabytes declared after it: the answer comes first.
        auto refused = sender.readResponse();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400);
        EXPECT_TRUE(sender.serverClosed());
    }
}

// TLS 1.2 is spoken only with ECDHE and an AEAD; 1.3 keeps its own suites.
TEST_F(HttpServerTest, Tls12OffersOnlyForwardSecretAeadSuites) {
    listen();
    auto handshake = [&](std::vector<std::string> options) {
        std::vector<std::string> argv{"openssl", "s_client", "-connect",
                                      "127.0.0.1:" + std::to_string(port()), "-brief"};
        argv.insert(argv.end(), options.begin(), options.end());
        return test::runProcess(argv);
    };
    const std::pair<std::vector<std::string>, bool> rows[] = {
        {{"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA"}, false},
        {{"-tls1_2", "-cipher", "ECDHE-ECDSA-AES256-SHA384"}, false},
        {{"-tls1_2", "-cipher", "AES128-GCM-SHA256"}, false},
        {{"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256"}, true},
        {{"-tls1_2", "-cipher", "ECDHE-ECDSA-AES256-GCM-SHA384"}, true},
        {{"-tls1_2", "-cipher", "ECDHE-ECDSA-CHACHA20-POLY1305"}, true},
        {{"-tls1_3"}, true},
    };
    for (const auto& [options, accepted] : rows) {
        auto result = handshake(options);
        EXPECT_EQ(result.exitCode == 0, accepted) << options.back() << "\n" << result.output;
    }
}

} // namespace
} // namespace vorrata
