/*
 * Drives the Qt transport against a local fake server and checks what arrives there and what comes
 * back. A test first queues replies or sets a handler, then sends through a helper that blocks
 * until the coroutine ends, and unpacks the result as either a response or an error. The server's
 * record of requests then shows what was really sent, including that refused or cancelled calls
 * sent nothing. The last test starts its own TLS server with a certificate made on the spot.
 */
#include "net/QtHttpTransport.h"

#include "fakes/FakeHttpServer.h"
#include "support/Process.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

namespace vorrata {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using namespace std::chrono_literals;

// The fixture's server speaks plain http on a loopback address, which the transport refuses unless
// this permission is set.
OnlineServices loopbackServices() {
    OnlineServices services;
    services.allowLoopbackHttp = true;
    services.homepage = QStringLiteral("https://example.org/vorrata");
    return services;
}

// Runs an event loop until the coroutine finishes, so a test can read as straight-line code. The
// default token has no stop source behind it and can never cancel.
HttpResult fetch(QtHttpTransport& transport, HttpRequest request, std::stop_token stop = {}) {
    return QCoro::waitFor(transport.send(std::move(request), std::move(stop)));
}

HttpRequest get(const QUrl& url) {
    HttpRequest request;
    request.url = url;
    return request;
}

// Gives failure messages the outcome that came instead of the expected one.
std::string describe(const HttpResult& result) {
    if (const auto* error = std::get_if<HttpError>(&result)) {
        return "error " + std::string(httpErrorText(*error));
    }
    return "status " + std::to_string(std::get<HttpResponse>(result).status);
}

// EXPECT_TRUE records a failure but carries on, so a value is still needed for the wrong kind of
// result. A test that expects Network then fails through this check alone, because its own
// comparison matches the fallback.
HttpError errorOf(const HttpResult& result) {
    EXPECT_TRUE(std::holds_alternative<HttpError>(result)) << describe(result);
    return std::holds_alternative<HttpError>(result) ? std::get<HttpError>(result)
                                                     : HttpError::Network;
}

// The reference points into the result passed in, or to the static empty response. With a
// temporary result it lasts only to the end of the full expression, so callers copy it or use it
// within the same statement.
const HttpResponse& responseOf(const HttpResult& result) {
    static const HttpResponse none;
    EXPECT_TRUE(std::holds_alternative<HttpResponse>(result)) << describe(result);
    return std::holds_alternative<HttpResponse>(result) ? std::get<HttpResponse>(result) : none;
}

// Each test gets a new server and transport, so queued replies and recorded requests never carry
// over. The transport is declared last and so destroyed first, while the server still exists.
class QtHttpTransportTest : public testing::Test {
protected:
    FakeHttpServer fake;
    QtHttpTransport transport{loopbackServices()};
};

TEST_F(QtHttpTransportTest, SendsTheTargetExactlyAsBuiltWithTheUserAgent) {
    fake.enqueue(FakeReply::json(R"({"ok":true})"));
    const QUrl url = serviceUrl(fake.url(), "/api/get",
                                {{"track_name", "Rock & Roll / 1+1"},
                                 {"artist_name", "Sigur Rós"},
                                 {"album_name", "#1 100%"}});
    const HttpResponse response = responseOf(fetch(transport, get(url)));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"ok":true})");
    // Header names are looked up without regard to case.
    EXPECT_EQ(response.header("CONTENT-TYPE"), QByteArray("application/json"));

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    // This is the request line as the server received it, so it also shows that nothing was
    // decoded or encoded again on the way out.
    EXPECT_EQ(requests[0].line, "GET /api/get?track_name=Rock%20%26%20Roll%20%2F%201%2B1"
                                "&artist_name=Sigur%20R%C3%B3s&album_name=%231%20100%25 HTTP/1.1");
    EXPECT_EQ(requests[0].header("User-Agent"),
              userAgentText(QCoreApplication::applicationVersion(),
                            QStringLiteral("https://example.org/vorrata"))
                  .toUtf8());
    EXPECT_TRUE(requests[0].header("Cookie").isEmpty());
}

TEST_F(QtHttpTransportTest, PassesEveryStatusWithItsHeadersAndBody) {
    FakeReply limited = FakeReply::json("{}", 429);
    // The spaces around the 5 are not part of the header's value, and the lookup below returns it
    // without them.
    limited.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray(" 5 ")));
    fake.enqueue(limited);
    fake.enqueue(FakeReply::json(R"({"code":404})", 404));
    // An error status is still a response, even with an empty body; HttpError is kept for
    // exchanges that fail or are not allowed.
    fake.enqueue(FakeReply::json("", 503));

    const HttpResponse first = responseOf(fetch(transport, get(fake.url("/a"))));
    EXPECT_EQ(first.status, 429);
    EXPECT_EQ(first.header("retry-after"), QByteArray("5"));
    const HttpResponse second = responseOf(fetch(transport, get(fake.url("/b"))));
    EXPECT_EQ(second.status, 404);
    EXPECT_EQ(second.body, R"({"code":404})");
    EXPECT_EQ(responseOf(fetch(transport, get(fake.url("/c")))).status, 503);
}

TEST_F(QtHttpTransportTest, RefusesPlainHttpWithoutLoopbackPermissionAndNeverConnects) {
    QtHttpTransport strict{OnlineServices{}};
    EXPECT_EQ(errorOf(fetch(strict, get(fake.url("/x")))), HttpError::Refused);
    // These go through the transport that does have the loopback permission, which covers neither
    // other schemes nor the name localhost.
    for (const char* url :
         {"file:///etc/passwd", "qrc:/x.json", "data:application/json,{}", "http://localhost/"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(errorOf(fetch(transport, get(QUrl(QString::fromUtf8(url))))), HttpError::Refused);
    }
    // Of the calls above, only the strict transport's was aimed at this server, and it was refused
    // before any request arrived.
    EXPECT_TRUE(fake.requests().empty());
}

// The first address is allowed, so the refusal can only come from checking the Location. The
// loopback permission does not stretch to 10.1.2.3.
TEST_F(QtHttpTransportTest, RedirectTargetsPassTheSameCheck) {
    for (const QByteArray& target :
         {QByteArray("file:///etc/passwd"), QByteArray("http://10.1.2.3/api"),
          QByteArray("data:application/json,{}")}) {
        SCOPED_TRACE(target.toStdString());
        FakeReply redirect;
        redirect.status = 302;
        redirect.headers = {{"Location", target}};
        fake.enqueue(redirect);
        EXPECT_EQ(errorOf(fetch(transport, get(fake.url("/start")))), HttpError::Refused);
    }
}

TEST_F(QtHttpTransportTest, FollowsAtMostFiveRedirects) {
    auto redirectTo = [](const QByteArray& location) {
        FakeReply reply;
        reply.status = 307;
        reply.headers = {{"Location", location}};
        return reply;
    };
    // The answer to /start leads to /hop0 and the fifth redirect to /hop4, which gets the "[]".
    // That makes six requests for five redirects, and the relative locations are resolved against
    // the server's address.
    for (int i = 0; i < 5; ++i) {
        fake.enqueue(redirectTo("/hop" + QByteArray::number(i)));
    }
    fake.enqueue(FakeReply::json("[]"));
    EXPECT_EQ(responseOf(fetch(transport, get(fake.url("/start")))).body, "[]");
    EXPECT_EQ(fake.targets().back(), "/hop4");

    // One redirect more than allowed: /start and five followed redirects use up all six replies,
    // and the sixth redirect is not followed. The "[]" queued next is never asked for.
    for (int i = 0; i < 6; ++i) {
        fake.enqueue(redirectTo(fake.url("/again").toEncoded()));
    }
    fake.enqueue(FakeReply::json("[]"));
    EXPECT_EQ(errorOf(fetch(transport, get(fake.url("/start")))), HttpError::Network);
    // Six requests from the first chain and six from the second; a seventh in the second would
    // mean the limit had slipped by one.
    EXPECT_EQ(fake.requests().size(), 6u + 6u);
}

TEST_F(QtHttpTransportTest, TimesOutWhenNothingComesOrTheBodyStalls) {
    FakeReply silent;
    silent.stall = true;
    fake.enqueue(silent);
    FakeReply stalledBody = FakeReply::json("[{\"id\":");
    // Seven bytes arrive out of an announced 1000, so the client has headers and a partial body
    // but no end. The timeout must cover this wait as well as the wait for a first answer.
    stalledBody.contentLength = 1000;
    fake.enqueue(stalledBody);

    for (int i = 0; i < 2; ++i) {
        HttpRequest request = get(fake.url("/slow"));
        request.timeout = 1s;
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(errorOf(fetch(transport, request)), HttpError::TimedOut);
        // The bound is far above the one-second timeout to leave room for a slow machine, yet
        // still shows that the wait ended.
        EXPECT_LT(timer.elapsed(), 10000);
    }
}

TEST_F(QtHttpTransportTest, CapsTheBodyByItsAnnouncedLengthAndWhileReading) {
    // Answered by path, not in order: the network stack may resend a request whose connection
    // it dropped, and a resent one must not take the reply meant for the next.
    fake.setHandler([](const test::FakeRequest& request) {
        if (request.target == "/announced") {
            // One byte over the cap of 1000, and the length is announced, so it can be turned down
            // from the headers.
            return FakeReply::json(QByteArray(1001, 'x'));
        }
        if (request.target == "/unannounced") {
            FakeReply unannounced = FakeReply::json(QByteArray(200000, 'y'));
            // The body ends when the connection closes and no length is given, so the excess shows
            // only by counting bytes as they arrive.
            unannounced.untilClose = true;
            return unannounced;
        }
        return FakeReply::json(QByteArray(1000, 'z'));
    });
    const auto capped = [this](const QByteArray& path) {
        HttpRequest request = get(fake.url(path));
        request.maxBodyBytes = 1000;
        return fetch(transport, request);
    };
    EXPECT_EQ(errorOf(capped("/announced")), HttpError::TooLarge);
    EXPECT_EQ(errorOf(capped("/unannounced")), HttpError::TooLarge);
    // A body of exactly the cap is accepted, so the limit is inclusive.
    EXPECT_EQ(responseOf(capped("/fits")).body, QByteArray(1000, 'z'));
}

TEST_F(QtHttpTransportTest, AStopFromAnotherThreadAbortsTheRequest) {
    FakeReply slow = FakeReply::json("{}");
    // Longer than the ten seconds allowed below, so the test cannot pass by simply waiting for the
    // reply.
    slow.delay = 20s;
    fake.enqueue(slow);
    std::stop_source stop;
    // The thread is declared after the stop source it refers to, so it is joined before the source
    // is destroyed.
    std::jthread stopper([&stop] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(errorOf(fetch(transport, get(fake.url("/slow")), stop.get_token())),
              HttpError::Cancelled);
    EXPECT_LT(timer.elapsed(), 10000);

    // A stop requested before sending sends nothing.
    EXPECT_EQ(errorOf(fetch(transport, get(fake.url("/never")), stop.get_token())),
              HttpError::Cancelled);
    // The single request is /slow; /never did not reach the server.
    EXPECT_EQ(fake.requests().size(), 1u);
}

// An owner stops its request as it goes (a flow closed, a model destroyed), often with no event
// loop to run after it: the stop ends the exchange there and then, the download's as the send's,
// so no reply or coroutine frame outlives it.
TEST_F(QtHttpTransportTest, AStopOnItsOwnThreadEndsTheRequestAtOnce) {
    FakeReply silent;
    silent.stall = true;
    fake.enqueue(silent);
    // One silent reply for each round of the loop, first for the send and then for the download.
    fake.enqueue(silent);
    QTemporaryDir folder;
    for (const bool download : {false, true}) {
        SCOPED_TRACE(download ? "download" : "send");
        std::stop_source stop;
        QCoro::Task<HttpResult> asking =
            download ? transport.download(get(fake.url("/silent")),
                                          folder.filePath(QStringLiteral("file")).toStdString(),
                                          {}, {}, stop.get_token())
                     : transport.send(get(fake.url("/silent")), stop.get_token());
        // The server is shared by both rounds and its record grows, so the second round waits for
        // a count of two.
        const size_t sent = download ? 2u : 1u;
        // The stop has to hit an exchange already under way, so the event loop runs until the
        // server has seen the request.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.requests().size() == sent; }, 10000));
        QCoreApplication::processEvents();
        ASSERT_FALSE(asking.isReady());
        // Stop callbacks run inside this call, on this thread. No event loop runs before the next
        // check, so the task must be finished by the time the call returns.
        stop.request_stop();
        EXPECT_TRUE(asking.isReady()) << "the exchange waits for the event loop to end";
        EXPECT_EQ(errorOf(QCoro::waitFor(std::move(asking))), HttpError::Cancelled);
    }
}

TEST_F(QtHttpTransportTest, AConnectionClosedWithoutAnswerIsANetworkError) {
    FakeReply hangUp;
    hangUp.close = true;
    fake.enqueue(hangUp);
    // A second hang-up is queued in case the network stack resends the request after the first
    // connection drops.
    fake.enqueue(hangUp);
    EXPECT_EQ(errorOf(fetch(transport, get(fake.url("/gone")))), HttpError::Network);
}

// A certificate for 127.0.0.1 made by openssl at test time.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

// Returns nothing when openssl fails or its files cannot be opened, so the caller must check
// before use. The directory has to exist for the duration of the call only, since both files are
// read into memory.
std::optional<TestCertificate> makeCertificate(const QTemporaryDir& dir) {
    const std::string cert = dir.filePath("cert.pem").toStdString();
    const std::string key = dir.filePath("key.pem").toStdString();
    const auto made = test::runProcess({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                        "-keyout", key, "-out", cert, "-days", "2", "-subj",
                                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (made.exitCode != 0) {
        ADD_FAILURE() << made.output;
        return std::nullopt;
    }
    QFile certFile(QString::fromStdString(cert));
    QFile keyFile(QString::fromStdString(key));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return TestCertificate{QSslCertificate(certFile.readAll(), QSsl::Pem),
                           QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem)};
}

TEST(QtHttpTransportTls, SucceedsOnlyWhenTheServersCertificateIsTrusted) {
    QTemporaryDir dir;
    const auto made = makeCertificate(dir);
    ASSERT_TRUE(made);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(made->certificate);
    tls.setPrivateKey(made->key);
    FakeHttpServer fake(tls);
    fake.setHandler([](const test::FakeRequest&) { return FakeReply::json(R"({"tls":1})"); });

    // Loopback http permission plays no part for https.
    QtHttpTransport trusting(OnlineServices{}, {made->certificate});
    EXPECT_EQ(responseOf(fetch(trusting, get(fake.url("/secure")))).body, R"({"tls":1})");

    QtHttpTransport systemRoots(OnlineServices{});
    // Same server and same certificate, but this transport was not given it, so the failure comes
    // from verification and is reported as Tls rather than Network.
    EXPECT_EQ(errorOf(fetch(systemRoots, get(fake.url("/secure")))), HttpError::Tls);
    // Only the first transport's request is recorded: the failed handshake ended the second
    // exchange before any HTTP was sent.
    EXPECT_EQ(fake.requests().size(), 1u);
}

} // namespace
} // namespace vorrata
