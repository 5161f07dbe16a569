/*
 * Sends HTTP requests to a library server running in the same process and judges it by four
 * things: the answer, the rows in the database, the recorded events and the captured log lines.
 * The fixture supplies the reader, writer, keys, events and options, and hooks placed in the
 * options (clock, pause, identity source) have to be set before the server is made. A phone's path
 * runs from a pairing link, whose secret buys a key, to requests that carry that key. An upload of
 * edits is answered with the ids it settled, and settled covers dropped and held-back edits as
 * well as applied ones, so the receipt, the stored rows and the announcements are checked
 * separately.
 */
#include "server/LibraryServer.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "database/DeviceReadStore.h"
#include "database/LocalEdits.h"
#include "database/LyricsStore.h"
#include "server/ServerFixture.h"
#include "server/ServerTLS.h"
#include "support/LibraryFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <limits>
#include <memory>
#include <thread>
#include <tuple>

namespace vorrata {
namespace {

using test::ServerFixture;
using test::TlsTestClient;
using json = nlohmann::json;

// Turns the error of a start that must fail into its kind, so a test can compare it in one line.
// If the start succeeds, the recorded failure fails the test even where the caller expects
// AlreadyRunning, the value returned only to satisfy the signature.
LibraryServerError::Kind failureOf(LibraryServer& server, uint16_t port) {
    try {
        server.startAndWait(port);
    } catch (const LibraryServerError& error) {
        return error.kind();
    }
    // ADD_FAILURE rather than FAIL, because FAIL returns without a value and cannot be used in a
    // function that returns one.
    ADD_FAILURE() << "the start succeeded";
    return LibraryServerError::Kind::AlreadyRunning;
}

/** An edit as a phone sends it: `fields` with the common keys. */
json phoneEdit(const std::string& id, const std::string& deviceId, int64_t at, const char* type,
               json fields) {
    // The object came in by value, so setting the common keys here replaces any of the same name
    // in the copy and leaves the caller's own object as it was.
    fields["id"] = id;
    fields["deviceId"] = deviceId;
    fields["at"] = at;
    fields["type"] = type;
    return fields;
}

/** The first column of every row of `query` (with `value` bound, when given). */
std::vector<std::string> column(DesktopLibraryWriter& writer, const std::string& query,
                                const std::optional<std::string>& value = std::nullopt) {
    // The statement lives inside the read transaction, so the rows are copied out as strings
    // before the transaction ends. A query that finds nothing gives an empty vector, which tests
    // use to show that a row is absent.
    return writer.read([&](ReadTransaction& tx) {
        Statement s = tx.prepare(query);
        if (value) {
            s.bindAll(*value);
        }
        std::vector<std::string> rows;
        while (s.step()) {
            // The column is read as text, which is why queries for a flag or a count wrap it in
            // CAST(... AS TEXT) and compare with "0" or "1".
            rows.push_back(s.row().get<std::string>(0));
        }
        return rows;
    });
}

// For tests that change the options, the keyring or the library before the server exists, or that
// watch the start itself: nothing here starts a server, so each test does so when its setup is
// ready.
class LibraryServerStart : public ServerFixture {};

// Takes one server object through a failed start, a good start, a refused second start, a stop and
// a new start, to show that none of these leaves it unable to serve later.
TEST_F(LibraryServerStart, ABusyPortFailsToBindThenAFreePortServes) {
    boost::asio::io_context io;
    // Port 0 lets the system pick a free port, and this acceptor then listens on it until the test
    // ends, so the number read below is sure to be taken when the server asks for it.
    boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    uint16_t busy = holder.local_endpoint().port();
    // The server is built by hand rather than through startServer, because the first start has to
    // fail and its error has to reach this test.
    server = std::make_unique<LibraryServer>(*reader, *writer, *writer, keys, &events,
                                             "/nonexistent", "/nonexistent", options);
    try {
        server->startAndWait(busy);
        // FAIL records the failure and returns from the test; it throws nothing, so the handler
        // below is not entered by it.
        FAIL() << "bound a busy port";
    } catch (const LibraryServerError& error) {
        EXPECT_EQ(error.kind(), LibraryServerError::Kind::BindFailed);
        const std::string text = error.what();
        EXPECT_NE(text.find("to port " + std::to_string(busy) + "."), std::string::npos);
        const std::string cause = "Underlying error: Address already in use";
        // Guards the subtraction below: the sizes are unsigned, so a text shorter than the cause
        // would wrap to a huge offset and make substr throw instead of failing with the text
        // shown.
        ASSERT_GE(text.size(), cause.size()) << text;
        // Compares the tail of the message, so the system's reason has to be the last thing said,
        // with nothing appended after it.
        EXPECT_EQ(text.substr(text.size() - cause.size()), cause) << "said once: " << text;
    }
    EXPECT_FALSE(server->isRunning());
    // The same object is started again after its failed bind; port 0 now asks the system for any
    // free port.
    server->startAndWait(0);
    EXPECT_TRUE(server->isRunning());
    // A start on a server that already serves is refused even though port 0 could not clash with
    // the port in use.
    EXPECT_EQ(failureOf(*server, 0), LibraryServerError::Kind::AlreadyRunning);
    server->stopAndWait();
    EXPECT_FALSE(server->isRunning());
    EXPECT_FALSE(server->boundPort());
    server->startAndWait(0);
    EXPECT_EQ(send("GET", "/ping")->status, 200);
}

// Each row scripts how many identity reads fail. With 2 failures, reads 1 and 2 throw, read 3
// delivers, and the pauses are 200 and 400 ms. With 10, the server gives up after read 5, so there
// are four pauses, 200 to 1,600 ms, and none after the last read.
TEST_F(LibraryServerStart, TheIdentityIsTriedFiveTimesWithGrowingPauses) {
    struct Row {
        int failures;
        bool starts;
        std::vector<int> pauses;
    } rows[] = {
        {2, true, {200, 400}},
        {10, false, {200, 400, 800, 1600}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failures);
        std::vector<int> pauses;
        int calls = 0;
        // Stands in for the real pause: it notes the length and returns at once, so the 3,000 ms
        // that the second row's pauses add up to are not spent waiting.
        options.sleep = [&](std::chrono::milliseconds pause) {
            pauses.push_back(static_cast<int>(pause.count()));
        };
        options.identitySource = [&, this](int64_t now) {
            // Counts before comparing, so with failures set to 2 the calls numbered 1 and 2 throw
            // and call 3 goes through to the real identity.
            if (++calls <= row.failures)
                throw std::runtime_error("database is locked");
            return writer->serverIdentity(now);
        };
        // Made anew for each row, so the count of failed reads below does not take in lines from
        // the row before.
        LogCapture capture;
        server = std::make_unique<LibraryServer>(*reader, *writer, *writer, keys, &events, "", "",
                                                 options);
        if (row.starts) {
            server->startAndWait(0);
            EXPECT_TRUE(server->isRunning());
        } else {
            try {
                server->startAndWait(0);
                FAIL();
            } catch (const LibraryServerError& error) {
                EXPECT_EQ(error.kind(), LibraryServerError::Kind::TlsUnavailable);
                // The start's error wraps the reason as an exception pointer; rethrowing it is the
                // way to check the type of what lies inside.
                EXPECT_THROW(std::rethrow_exception(error.cause()), ServerIdentityUnavailable);
            }
            EXPECT_FALSE(server->fingerprint());
            size_t failedReads = 0;
            for (const std::string& line : capture.lines()) {
                // Adds a bool, so each matching line counts as one and any other line as zero.
                failedReads +=
                    line.find("Could not read or make the server identity") != std::string::npos;
            }
            EXPECT_EQ(failedReads, 5u);
        }
        // Comparing the whole vectors checks the number of pauses, their lengths and their order
        // at once.
        EXPECT_EQ(pauses, row.pauses);
        // The hooks hold references to this iteration's counters, so the server that calls them is
        // destroyed before those go out of scope.
        server.reset();
    }
}

// Holds a start in the pause after its first failed identity read, and while it hangs there tries
// a second start and asks for a stop. Only this thread can release the pause, so any call below
// that waited for the first start would hang the test.
TEST_F(LibraryServerStart, ASecondStartFailsAtOnceAndAStopWaitsForTheStart) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> calls{0};
    options.sleep = [&](std::chrono::milliseconds) {
        std::unique_lock lock(mutex);
        // The predicate is checked before waiting and after each wake, so neither a release that
        // came first nor a spurious wake upsets the pause.
        released.wait(lock, [&] { return release; });
    };
    options.identitySource = [&, this](int64_t now) {
        // Fails just the first read, which sends the start into the blocked pause; the second
        // read, after the release, succeeds.
        if (++calls == 1)
            throw std::runtime_error("not yet");
        return writer->serverIdentity(now);
    };
    server =
        std::make_unique<LibraryServer>(*reader, *writer, *writer, keys, &events, "", "", options);
    std::promise<std::exception_ptr> firstDone;
    // The callback receives a null exception pointer when the start went well, and the error
    // otherwise.
    server->start(0, [&](std::exception_ptr error) { firstDone.set_value(error); });
    // Waits until the first identity read has happened, so the start is certainly under way before
    // the calls below. The counter is atomic because the start runs on another thread.
    while (calls == 0)
        std::this_thread::yield();

    EXPECT_EQ(failureOf(*server, 0), LibraryServerError::Kind::AlreadyRunning);
    std::promise<void> stopped;
    // Takes a callback and has to return while the start is still held, since the release comes
    // after it on this same thread.
    server->stop([&] { stopped.set_value(); });
    {
        // The flag is set under the mutex the waiter uses, so the change cannot slip between its
        // check of the predicate and its going to sleep, where the notification would be lost.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    // A stop asked for during the start does not turn the start into an error: the start reports
    // success first, and the stop then takes effect.
    EXPECT_EQ(firstDone.get_future().get(), nullptr) << "the start was not left waiting";
    stopped.get_future().get();
    EXPECT_FALSE(server->isRunning());
    EXPECT_EQ(server->pairingStatus().kind, PairingStatus::Kind::None);
}

// The keyring's failure reaches the caller two levels deep: a server error of kind TlsUnavailable,
// whose cause is a TLS error that still carries the keyring's own status number.
TEST_F(LibraryServerStart, AnUnreadableKeyringStopsTheStartWithItsStatus) {
    keys.setReadFailure(-25291);
    server =
        std::make_unique<LibraryServer>(*reader, *writer, *writer, keys, &events, "", "", options);
    try {
        server->startAndWait(0);
        FAIL();
    } catch (const LibraryServerError& error) {
        EXPECT_EQ(error.kind(), LibraryServerError::Kind::TlsUnavailable);
        try {
            // Only ServerTLSError is caught here, so a cause of another type would escape and fail
            // the test.
            std::rethrow_exception(error.cause());
        } catch (const ServerTLSError& cause) {
            EXPECT_EQ(cause.kind(), ServerTLSError::Kind::KeyUnreadable);
            EXPECT_EQ(cause.status(), -25291);
        }
    }
    // With no server running there is nothing to pair with, and the call answers with no ticket
    // instead of throwing.
    EXPECT_EQ(server->openPairingAndWait("Phone"), std::nullopt);
    // The same server object is started again, so this also shows that the failed read was not
    // remembered and the keyring is read afresh.
    keys.setReadFailure(std::nullopt);
    server->startAndWait(0);
    EXPECT_TRUE(server->openPairingAndWait("Phone"));
}

// Breaks the server's listening socket from outside, as the server offers no call for it, then
// expects it to notice by itself, log the reason and end in a state from which it can start again.
TEST_F(LibraryServerStart, AListenerThatFailsAfterTheStartTakesTheServerIdle) {
    startServer();
    // Shutting a listening socket down makes every accept on it fail for good.
    int listener = -1;
    // Looks through this process's own descriptors. 0 to 2 are the standard streams, so the search
    // starts at 3, and it ends at the first match.
    for (int fd = 3; fd < 1024 && listener < 0; ++fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int accepting = 0;
        socklen_t optionLength = sizeof accepting;
        // The order of the tests matters: getsockname fails on a descriptor that is no socket, and
        // only after it succeeds do family and port mean anything. The port is kept in network
        // byte order, hence ntohs. SO_ACCEPTCONN picks the listener out from accepted connections,
        // which share its local port.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port() &&
            getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &optionLength) == 0 &&
            accepting) {
            listener = fd;
        }
    }
    ASSERT_GE(listener, 0);
    LogCapture capture;
    ::shutdown(listener, SHUT_RDWR);
    // The server goes idle on a thread of its own, so this polls: up to 400 rounds of 50 ms, 20
    // seconds in all, and it ends as soon as the server has stopped.
    for (int i = 0; i < 400 && server->isRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(server->isRunning());
    EXPECT_FALSE(server->boundPort());
    EXPECT_TRUE(capture.contains("[LibraryServer] the listener failed; going idle: "));
    server->startAndWait(0);
    EXPECT_EQ(send("GET", "/ping")->status, 200) << "a later start serves again";
}

// For tests of the routes: the server already runs with the default options when the test body
// begins. A test that needs a changed option has to use the other fixture.
class LibraryServerRoutes : public ServerFixture {
protected:
    void SetUp() override {
        // The base goes first, because startServer needs what it sets up.
        ServerFixture::SetUp();
        startServer();
    }
};

// The ping takes the server id from the library, not from the identity the server started with. It
// therefore leaves the id out at first, and shows it on the next request once one is stored, with
// no restart.
TEST_F(LibraryServerStart, PingLeavesOutTheServerIdWhileThereIsNone) {
    // Gives the start an identity that is never written to the library, which is what keeps the
    // first ping without an id.
    options.identitySource = [](int64_t now) { return ServerIdentity{"not-stored", now}; };
    startServer();
    auto before = json::parse(send("GET", "/ping")->body);
    EXPECT_FALSE(before.contains("serverId"));
    EXPECT_EQ(before["version"], 2);
    EXPECT_EQ(before["editVersion"], 4);
    EXPECT_EQ(before["songCount"], 0);
    // Makes and stores an identity in the library while the server runs.
    ServerIdentity stored = writer->serverIdentity(5);
    EXPECT_EQ(json::parse(send("GET", "/ping")->body)["serverId"], stored.id);
}

// Walks one pairing session through bad bodies, a wrong secret, the right one and a second use of
// it. The refusals come first on purpose: the right secret can succeed afterwards only if none of
// them closed the session.
TEST_F(LibraryServerRoutes, PairingGrantsAKeyOnceAndReportsTheDevice) {
    // The blanks around the name are there to be trimmed; the grant below has to say "Kitchen
    // phone".
    auto ticket = server->openPairingAndWait("  Kitchen phone \n");
    ASSERT_TRUE(ticket);
    auto link = std::get<PairLink>(PairLink::decode(ticket->link));
    EXPECT_EQ(link.port, port());
    EXPECT_EQ(link.fingerprint, *server->fingerprint());
    EXPECT_LE(link.hosts.size(), 4u);

    // The secret is right and only the device id is at fault: "mac" is this computer's own id and
    // no phone may take it.
    json mac{{"secret", link.secret}, {"deviceId", "mac"}, {"deviceName", "x"}};
    EXPECT_EQ(send("POST", "/pair", mac.dump())->status, 400);
    EXPECT_EQ(server->pairingStatus().kind, PairingStatus::Kind::Open);
    // In turn: JSON cut short, an array where an object belongs, a secret that is a number, and a
    // body without a device id.
    for (const std::string& bad : {std::string("{"), std::string("[]"),
                                   std::string(R"({"secret":1,"deviceId":"p","deviceName":"n"})"),
                                   std::string(R"({"secret":"s","deviceName":"n"})")}) {
        EXPECT_EQ(send("POST", "/pair", bad)->status, 400) << bad;
    }
    // Well formed in every other way, so the 403 can come only from the secret.
    json wrong{{"secret", link.secret + "x"}, {"deviceId", "p1"}, {"deviceName", "x"}};
    auto refused = send("POST", "/pair", wrong.dump());
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(refused->body, R"({"error":"notPairing"})");

    json right{{"secret", link.secret}, {"deviceId", "p1"}, {"deviceName", "Phone's own"}};
    auto granted = send("POST", "/pair", right.dump());
    ASSERT_EQ(granted->status, 200);
    auto grant = json::parse(granted->body);
    // A name typed in the window wins over the one the phone gives itself.
    EXPECT_EQ(grant["deviceName"], "Kitchen phone");
    EXPECT_EQ(grant["permissions"], json({"choose", "edits", "sync"}));
    // The identity exists by now, so asking for it with another time returns the stored one.
    EXPECT_EQ(grant["serverId"], writer->serverIdentity(0).id);
    EXPECT_EQ(grant["key"].get<std::string>().size(), 43u);
    EXPECT_EQ(server->pairingStatus(), (PairingStatus{PairingStatus::Kind::Paired, 0, "p1"}));
    EXPECT_EQ(send("POST", "/pair", right.dump())->status, 403) << "a secret opens once";
    // Exactly one registration was announced, so the refused attempts above announced nothing.
    EXPECT_EQ(events.registrations(),
              (std::vector<DeviceRegistration>{{"p1", true, DeviceApproval::Approved}}));
}

// Every refusal of a pairing, and of a registration's body, says why: to the phone in
// {"error": code} as a wrong secret always did, and in one log line that quotes nothing the
// phone sent. A refused pairing leaves the pairing open.
TEST_F(LibraryServerRoutes, ARefusedPairingSaysWhyToThePhoneAndInTheLog) {
    auto ticket = server->openPairingAndWait("Phone");
    ASSERT_TRUE(ticket);
    auto link = std::get<PairLink>(PairLink::decode(ticket->link));
    // Builds a body with a working shape. The case of the cut emoji is written out as text
    // instead, because a lone surrogate escape is not valid JSON text and this library could not
    // produce it.
    auto pairing = [&](const std::string& secret, const std::string& deviceId) {
        return json{{"secret", secret}, {"deviceId", deviceId}, {"deviceName", "x"}}.dump();
    };
    // One past the bound of 256 characters.
    const std::string longId(257, 'd');
    const std::string brokenLine = "phone\nregistered: x";
    // One refusal to a row: `code` is what the phone reads in the answer, `cause` a part of the
    // log line, where the detail goes. Three different device id faults share the code badDeviceId
    // and are told apart only in the log. The registration row passes no key and still expects
    // 400, so an unreadable body is refused before the key is judged.
    struct Row {
        const char* name;
        const char* route;
        std::string body;
        int status;
        const char* code;
        const char* cause;
    } rows[] = {
        {"not JSON", "/pair", "{", 400, "badRequest", "no JSON object"},
        {"a number for the secret", "/pair", R"({"secret":1,"deviceId":"p","deviceName":"n"})", 400,
         "badRequest", "no JSON object"},
        {"no device id", "/pair", R"({"secret":"s","deviceName":"n"})", 400, "badRequest",
         "no JSON object"},
        {"an empty device id", "/pair", pairing(link.secret, ""), 400, "badDeviceId",
         "the device id is empty"},
        {"this computer's id", "/pair", pairing(link.secret, "mac"), 400, "badDeviceId",
         "this computer's own"},
        {"257 characters", "/pair", pairing(link.secret, longId), 400, "badDeviceId",
         "the device id is 257 characters (257 bytes) long, past 256"},
        {"a line break", "/pair", pairing(link.secret, brokenLine), 400, "badDeviceId",
         "holds a control character"},
        {"a device id cut inside an emoji", "/pair",
         R"({"secret":")" + link.secret + R"(","deviceId":"phone \ud83c","deviceName":"x"})",
         400, "badDeviceId", "holds text that could not be read"},
        {"a wrong secret", "/pair", pairing(link.secret + "x", "p1"), 403, "notPairing",
         "no pairing is open"},
        {"a registration that is not JSON", "/register", "nope", 400, "badRequest",
         "strings deviceId and deviceName"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new capture for each row, so that exactly one line has to come from exactly one
        // request.
        LogCapture capture;
        auto answer = send("POST", row.route, row.body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, row.status);
        EXPECT_EQ(answer->fields["content-type"], "application/json");
        EXPECT_EQ(json::parse(answer->body), json({{"error", row.code}}));
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        // rfind with position 0 tests whether the line starts with the text. The route is compared
        // as a std::string, since comparing two char pointers would compare addresses.
        EXPECT_EQ(
            lines[0].rfind(std::string("[SyncRoutes] refused a ") +
                               (row.route == std::string("/pair") ? "pairing: " : "registration: "),
                           0),
            0u)
            << lines[0];
        EXPECT_NE(lines[0].find(row.cause), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("; answering " + std::to_string(row.status)), std::string::npos)
            << lines[0];
        // Checks for the real secret too, which is part of the wrong one, so a line that quoted
        // the wrong secret would be caught as well.
        for (const std::string& sent : {link.secret, longId, brokenLine}) {
            EXPECT_EQ(lines[0].find(sent), std::string::npos) << lines[0];
        }
    }
    EXPECT_EQ(server->pairingStatus().kind, PairingStatus::Kind::Open);
    // The link is still good after all the refusals, which the open status alone would not prove.
    EXPECT_EQ(send("POST", "/pair", pairing(link.secret, "p1"))->status, 200);
}

// A session name of nothing but white space counts as none, and the phone's own name is then kept
// with its blanks: trimming applies to the window's text, not to the phone's.
TEST_F(LibraryServerRoutes, AnEmptySessionNameTakesThePhonesNameAsSent) {
    auto link = std::get<PairLink>(PairLink::decode(server->openPairingAndWait(" ")->link));
    json body{{"secret", link.secret}, {"deviceId", "p1"}, {"deviceName", " Pixel "}};
    EXPECT_EQ(json::parse(send("POST", "/pair", body.dump())->body)["deviceName"], " Pixel ");

    // A name the phone cut inside an emoji pairs, with U+FFFD for what could not be read.
    link = std::get<PairLink>(PairLink::decode(server->openPairingAndWait(" ")->link));
    // Put together as text, because the escape for half an emoji cannot be made by dumping a json
    // value.
    auto cut = send("POST", "/pair",
                    R"({"secret":")" + link.secret +
                        R"(","deviceId":"p2","deviceName":"Pixel \ud83d"})");
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->status, 200);
    EXPECT_EQ(json::parse(cut->body)["deviceName"], "Pixel \xEF\xBF\xBD");
}

// The session's name loses every Unicode white space at its ends, and keeps what is inside.
TEST_F(LibraryServerRoutes, TheSessionNameIsTrimmedOfEveryWhiteSpaceAtItsEnds) {
    // Each session name stands beside the name the grant must carry. White space between the words
    // stays. The third is white space throughout, so it becomes empty and the phone's "Pixel"
    // takes its place. The last is wrapped in zero-width spaces, which Unicode does not class as
    // white space, so they stay.
    static const struct {
        const char* session;
        const char* granted;
    } cases[] = {
        {"\xE3\x80\x80\xC2\xA0Kitchen\xE2\x80\xA8", "Kitchen"},
        {"\t\xE2\x80\x8A Den\xC2\xA0phone \xE2\x81\x9F\xE1\x9A\x80", "Den\xC2\xA0phone"},
        {"\xC2\x85\r\n\xE2\x80\xAF", "Pixel"},
        {"\xE2\x80\x8BZero width\xE2\x80\x8B", "\xE2\x80\x8BZero width\xE2\x80\x8B"},
    };
    int device = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.session);
        auto ticket = server->openPairingAndWait(c.session);
        ASSERT_TRUE(ticket);
        auto link = std::get<PairLink>(PairLink::decode(ticket->link));
        // The counter gives every case its own device, so no case is a second pairing of an
        // earlier phone.
        json body{{"secret", link.secret},
                  {"deviceId", "p" + std::to_string(++device)},
                  {"deviceName", "Pixel"}};
        auto granted = send("POST", "/pair", body.dump());
        ASSERT_EQ(granted->status, 200);
        EXPECT_EQ(json::parse(granted->body)["deviceName"], c.granted);
    }
}

// Device "a" pairs twice, so its first key has to stop working, and a registration is accepted
// only when the device in the body is the one the key belongs to.
TEST_F(LibraryServerRoutes, RepairingReplacesTheKeyAndRegisterChecksTheBodysDevice) {
    std::string oldKey = pair("a");
    std::string key = pair("a");
    std::string keyB = pair("b");
    json bodyA{{"deviceId", "a"}, {"deviceName", "x"}};
    json bodyB{{"deviceId", "b"}, {"deviceName", "x"}};
    EXPECT_EQ(send("POST", "/register", bodyA.dump(), {bearer(oldKey)})->status, 403);
    EXPECT_EQ(send("POST", "/register", bodyB.dump(), {bearer(key)})->status, 403);
    // An empty id is simply not the key's device and gets 403. Below, a body that is no JSON gets
    // 400 even with a good key.
    EXPECT_EQ(
        send("POST", "/register", R"({"deviceId":"","deviceName":"x"})", {bearer(key)})->status,
        403);
    EXPECT_EQ(send("POST", "/register", "nope", {bearer(key)})->status, 400);
    auto answer = send("POST", "/register", bodyA.dump(), {bearer(key)});
    ASSERT_EQ(answer->status, 200);
    // Pairing already registered the device, so it is not new here.
    EXPECT_EQ(answer->body, R"({"deviceId":"a","isNew":false})");
    auto devices = DeviceReadStore(*reader).devices();
    auto a = std::find_if(devices.begin(), devices.end(), [](auto& d) { return d.id == "a"; });
    ASSERT_NE(a, devices.end());
    EXPECT_TRUE(a->lastSyncAt);
    // The sync time is in milliseconds, so this allows a minute between the server's stamp and the
    // test's clock.
    EXPECT_NEAR(static_cast<double>(*a->lastSyncAt), static_cast<double>(nowMillis()), 60'000);
    auto registrations = events.registrations();
    // Index 1 is the second pairing of "a": the first pairing is 0, "b" is 2, and the registration
    // comes last.
    EXPECT_EQ(registrations[1], (DeviceRegistration{"a", false, DeviceApproval::Approved}));
    EXPECT_EQ(registrations.back(), (DeviceRegistration{"a", false, DeviceApproval::Approved}));
    (void)keyB;
}

// Sends every kind of bad key to every keyed route and expects the same bare 403, so an answer
// does not tell an unknown key from a known one used in the wrong place. The good key then has to
// get past the check on each route, which shows that the refusals were due to the key.
TEST_F(LibraryServerRoutes, KeyedRoutesRefuseEveryBadKeyAlikeAndLogNothing) {
    std::string keyA = pair("a");
    std::string keyB = pair("b");
    writer->registerDevice("limited", "L", 1);
    // This key lacks the sync permission.
    std::string limited =
        writer->storeDeviceKey("limited", {KeyPermission::Edits, KeyPermission::Choose}, 1);
    writer->registerDevice("gone", "G", 1);
    std::string goneKey = writer->storeDeviceKey("gone", kAllKeyPermissions, 1);
    // The device's row goes after its key was issued, so the caller holds a key that was once
    // good.
    writer->write([](WriteTransaction& tx) { tx.exec("DELETE FROM devices WHERE id = 'gone'"); });

    using Fields = std::vector<std::pair<std::string, std::string>>;
    // Several rows contain keyB, the right key for these routes, and still have to fail: under the
    // wrong scheme, after a tab instead of a space, and sent in two fields.
    const std::pair<const char*, Fields> refusals[] = {
        {"no Authorization", {}},
        {"Basic", {{"Authorization", "Basic " + keyB}}},
        {"scheme alone", {{"Authorization", "Bearer "}}},
        {"tab separator", {{"Authorization", "Bearer\t" + keyB}}},
        {"unknown key", {{"Authorization", "Bearer nope"}}},
        {"edits and choose only", {{"Authorization", "Bearer " + limited}}},
        {"another device's key", {{"Authorization", "Bearer " + keyA}}},
        {"deleted device", {{"Authorization", "Bearer " + goneKey}}},
        {"two fields", {{"Authorization", "Bearer " + keyB}, {"Authorization", "Bearer " + keyB}}},
    };
    // `namesDevice` says whether the request names a device. The image routes name none, so a key
    // of any device with the right permission may use them.
    struct RouteRow {
        const char* method;
        std::string target;
        std::string body;
        bool namesDevice;
    } routes[] = {
        {"POST", "/register", R"({"deviceId":"b","deviceName":"x"})", true},
        {"POST", "/edits/b", R"({"edits":[]})", true},
        {"GET", "/manifest/b", "", true},
        {"GET", "/catalog/b", "", true},
        {"GET", "/music/s?deviceId=b", "", true},
        {"GET", "/album-art/al", "", false},
        {"GET", "/lyrics/s?deviceId=b", "", true},
        {"GET", "/artist-image/ar", "", false},
        {"GET", "/playlist-image/p", "", false},
        {"GET", "/playlist-cover-bg/p", "", false},
    };
    // An ASSERT in here returns from the lambda only, so the caller goes on with the next route.
    auto expectRefusals = [&](const RouteRow& route) {
        for (const auto& [name, fields] : refusals) {
            // On a route that names no device, another device's key is a good key, so this row
            // would not be refused there.
            if (std::string(name) == "another device's key" && !route.namesDevice)
                continue;
            SCOPED_TRACE(route.target + " / " + name);
            auto answer = send(route.method, route.target, route.body, fields);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 403);
            EXPECT_TRUE(answer->body.empty());
            EXPECT_EQ(answer->fields["content-length"], "0");
        }
    };
    LogCapture capture;
    for (const RouteRow& route : routes) {
        expectRefusals(route);
        // The device's own key passes the check; on an empty library the documents answer
        // and the rest find nothing.
        auto own = send(route.method, route.target, route.body, {bearer(keyB)});
        // Routes that build a document answer 200 even for an empty library; those that fetch one
        // item have no such item and answer 404. Either status proves the key was accepted.
        bool answers = false;
        for (const char* prefix : {"/register", "/edits", "/manifest", "/catalog"}) {
            answers = answers || route.target.rfind(prefix, 0) == 0;
        }
        EXPECT_EQ(own->status, answers ? 200 : 404) << route.target;
    }
    // Without a deviceId in the query there is nothing for the key to disagree with, so the key of
    // "a" passes and the request fails only for want of the song.
    EXPECT_EQ(send("GET", "/music/s", "", {bearer(keyA)})->status, 404) << "no device named";
    // With the library's lyrics table, the lyrics route reads the key with the song's row: it
    // refuses all the same.
    expectRefusals({"GET", "/lyrics/s?deviceId=b", "", true});
    EXPECT_EQ(send("GET", "/lyrics/s?deviceId=b", "", {bearer(keyB)})->status, 404);
    // The capture has been open since before the first request, so this covers the refusals and
    // the 404 answers alike.
    EXPECT_TRUE(capture.lines().empty());
}

// When the keys cannot be read, the server cannot say whether a key is good. It answers 503, not
// 403, so a phone has no reason to take its key for revoked.
TEST_F(LibraryServerRoutes, ABrokenKeyTableAnswers503WithOneLinePerRequest) {
    std::string key = pair("a");
    // The key works before the table is moved: 404 means that only the picture is missing.
    EXPECT_EQ(send("GET", "/album-art/x", "", {bearer(key)})->status, 404);
    writer->write([](WriteTransaction& tx) { tx.exec("ALTER TABLE device_keys RENAME TO moved"); });
    LogCapture capture;
    EXPECT_EQ(send("GET", "/album-art/x", "", {bearer(key)})->status, 503);
    EXPECT_EQ(send("POST", "/edits/a", "{}", {bearer(key)})->status, 503);
    // Two keyed requests, two lines. The ping needs no key and so still answers below.
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[0].rfind("[DeviceKeyCheck] key check failed; answering 503: ", 0),
              0u);
    EXPECT_EQ(send("GET", "/ping")->status, 200);
}

// Follows uploads from their JSON to the log of edits: who they are attributed to, what is
// announced, and which are held back for want of a permission.
TEST_F(LibraryServerRoutes, EditsAreRestampedFilteredByPermissionAndAnnounced) {
    std::string key = pair("a");
    // The first edit claims to come from another device. It is accepted, but the stored row has to
    // name "a", the device that uploaded it.
    json batch{{"edits",
                {{{"id", "e1"},
                  {"deviceId", "someone-else"},
                  {"at", 1000},
                  {"type", "createPlaylist"},
                  {"playlistId", "p1"},
                  {"name", "Road"}},
                 {{"id", "e2"},
                  {"deviceId", "a"},
                  {"at", 1001},
                  {"type", "renamePlaylist"},
                  {"playlistId", "p1"},
                  {"name", "Trip"}}}}};
    auto answer = send("POST", "/edits/a", batch.dump(), {bearer(key)});
    ASSERT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, R"({"done":["e1","e2"]})");
    // One announcement for one upload, listing its applied ids together.
    EXPECT_EQ(events.edits(), (std::vector<std::vector<std::string>>{{"e1", "e2"}}));
    auto stamped = writer->read([](ReadTransaction& tx) {
        Statement s = tx.prepare("SELECT deviceId FROM library_edits WHERE id = 'e1'");
        return s.step() ? s.row().get<std::string>(0) : std::string();
    });
    EXPECT_EQ(stamped, "a");

    EXPECT_EQ(send("POST", "/edits/a", R"({"edits":[]})", {bearer(key)})->body, R"({"done":[]})");
    EXPECT_EQ(events.edits().size(), 1u) << "an empty batch announces nothing";
    EXPECT_EQ(send("POST", "/edits/a", R"({"edits":[{"id":1}]})", {bearer(key)})->body,
              R"({"done":[]})")
        << "an edit that names no id is settled nowhere";
    EXPECT_EQ(send("POST", "/edits/a", R"({"edits":5})", {bearer(key)})->status, 400);

    // Takes the edits permission away and leaves sync and choose, so of the two edits below the
    // favourite is held back and the scope change is allowed.
    writer->setDevicePermissions("a", {KeyPermission::Sync, KeyPermission::Choose});
    json mixed{{"edits",
                {{{"id", "f1"},
                  {"deviceId", "a"},
                  {"at", 2000},
                  {"type", "favorite"},
                  {"songId", "s1"},
                  {"on", true}},
                 {{"id", "w1"},
                  {"deviceId", "a"},
                  {"at", 2001},
                  {"type", "setWholeLibrary"},
                  {"device", "a"},
                  {"on", true}}}}};
    auto settled = json::parse(send("POST", "/edits/a", mixed.dump(), {bearer(key)})->body);
    EXPECT_EQ(settled["done"], json({"f1", "w1"})) << "held back and settled: the phone forgets it";
    // The receipt lists f1 as done, so the receipt cannot show that it was held back. Its absence
    // from every announcement does.
    for (const auto& ids : events.edits()) {
        EXPECT_EQ(std::find(ids.begin(), ids.end(), "f1"), ids.end()) << "held back, never applied";
    }
}

// The phone forgets what the receipt lists, so the receipt holds every edit settled, those
// the library could not take (their song not there) among them: a phone that kept them would
// send them for ever. A dropped edit leaves nothing behind, so should the phone send it again
// once the song is there, it applies.
TEST_F(LibraryServerRoutes, TheReceiptListsEveryEditSettledDroppedOnesToo) {
    std::string key = pair("a");
    // Here the stamp is given by hand, since the batch needs one edit whose time is older than
    // that of the edit before it.
    auto edit = [](const char* id, int64_t at, const char* type, json fields) {
        fields["id"] = id;
        fields["deviceId"] = "a";
        fields["at"] = at;
        fields["type"] = type;
        return fields;
    };
    // The song s1 is not in the library yet, so a1 and f1 cannot apply. r1 is stamped 900 but
    // comes after r2, stamped 1003, and the order of the batch has to win over the stamps.
    json batch{{"edits",
                {edit("c1", 1000, "createPlaylist", {{"playlistId", "p1"}, {"name", "Road"}}),
                 edit("a1", 1001, "addToPlaylist", {{"playlistId", "p1"}, {"songId", "s1"}}),
                 edit("f1", 1002, "favorite", {{"songId", "s1"}, {"on", true}}),
                 edit("r2", 1003, "renamePlaylist", {{"playlistId", "p1"}, {"name", "Trip"}}),
                 edit("r1", 900, "renamePlaylist", {{"playlistId", "p1"}, {"name", "Old"}}),
                 edit("x1", 1004, "renamePlaylist", {{"playlistId", "nowhere"}, {"name", "X"}})}}};
    auto first = json::parse(send("POST", "/edits/a", batch.dump(), {bearer(key)})->body);
    EXPECT_EQ(first["done"], json({"c1", "a1", "f1", "r2", "r1", "x1"}))
        << "a1 and f1 dropped (no song), x1 dropped (no playlist)";
    EXPECT_EQ(events.edits().back(), (std::vector<std::string>{"c1", "r2", "r1"}))
        << "r1, made after r2 though stamped before it, follows it";
    // "Old" is r1's name, so it was applied on top of r2's "Trip".
    EXPECT_EQ(column(*writer, "SELECT name FROM playlists WHERE id = 'p1'"),
              std::vector<std::string>{"Old"});

    writer->write([](WriteTransaction& tx) { test::insertSong(tx, {.id = "s1"}); });
    // The identical batch once the song exists: c1, r2 and r1 were logged the first time and are
    // not applied again, while a1 and f1 left no trace and now go through. The receipt is the same
    // both times; only the announcement differs.
    auto again = json::parse(send("POST", "/edits/a", batch.dump(), {bearer(key)})->body);
    EXPECT_EQ(again["done"], json({"c1", "a1", "f1", "r2", "r1", "x1"}));
    EXPECT_EQ(events.edits().back(), (std::vector<std::string>{"a1", "f1"}));
    auto members = writer->read([](ReadTransaction& tx) {
        Statement s = tx.prepare("SELECT COUNT(*) FROM playlist_songs WHERE playlistId = 'p1' "
                                 "AND songId = 's1'");
        return s.step() ? s.row().get<int64_t>(0) : int64_t{0};
    });
    EXPECT_EQ(members, 1);
}

// A phone's outbox as it is sent again and again: edits the library will never take (a
// playlist id past its bound, a tab in a playlist id, a kind this build does not know, a scope
// change the key may not make) beside a good favourite. The favourite applies, every edit is
// answered, so the phone forgets them all, and the same batch sent again changes nothing.
TEST_F(LibraryServerRoutes, EditsTheLibraryWillNeverTakeAreAnsweredAndHoldNothingBack) {
    writer->write([](WriteTransaction& tx) { test::insertSong(tx, {.id = "s1"}); });
    std::string key = pair("a");
    // Without the choose permission, the setWholeLibrary edit in the batch is one this key may not
    // make.
    writer->setDevicePermissions("a", {KeyPermission::Sync, KeyPermission::Edits});
    auto edit = [](const char* id, int64_t at, const char* type, json fields) {
        fields["id"] = id;
        fields["deviceId"] = "a";
        fields["at"] = at;
        fields["type"] = type;
        return fields;
    };
    json batch{{"edits",
                {edit("long", 1000, "createPlaylist",
                      {{"playlistId", std::string(257, 'p')}, {"name", "Road"}}),
                 edit("tab", 1001, "createPlaylist", {{"playlistId", "p2\tx"}, {"name", "Road"}}),
                 edit("later", 1002, "shareToTheMoon", {{"songId", "s1"}}),
                 edit("scope", 1003, "setWholeLibrary", {{"device", "a"}, {"on", false}}),
                 edit("fav", 1004, "favorite", {{"songId", "s1"}, {"on", true}})}}};
    // The expected receipt, in the order of the batch, with the refused edits in their places.
    const json all{"long", "tab", "later", "scope", "fav"};
    LogCapture capture;
    auto first = send("POST", "/edits/a", batch.dump(), {bearer(key)});
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200);
    EXPECT_EQ(json::parse(first->body)["done"], all);
    EXPECT_EQ(events.edits(), (std::vector<std::vector<std::string>>{{"fav"}}));
    EXPECT_TRUE(
        capture.contains(R"([SyncRoutes] edit "long" from a holds a playlistId past its bounds)"));
    EXPECT_TRUE(
        capture.contains(R"([SyncRoutes] edit "tab" from a holds a playlistId past its bounds)"));

    // Gives -1 when there is no row, a value no count or flag can have, so a missing song would
    // not pass for an unset favourite.
    const auto count = [&](const char* query) {
        return writer->read([&](ReadTransaction& tx) {
            Statement s = tx.prepare(query);
            return s.step() ? s.row().get<int64_t>(0) : int64_t{-1};
        });
    };
    // A snapshot in a fixed order: the favourite flag, the playlists people made, the
    // whole-library setting of "a", and the number of logged edits. Taking it after each upload
    // shows that the second changed nothing.
    const auto library = [&] {
        return std::vector<int64_t>{
            count("SELECT isFavorite FROM songs WHERE id = 's1'"),
            count("SELECT COUNT(*) FROM playlists WHERE isAuto = 0"),
            count("SELECT COUNT(*) FROM device_sync_config WHERE deviceId = 'a' "
                  "AND syncType = 'FULL_LIBRARY'"),
            count("SELECT COUNT(*) FROM library_edits"),
        };
    };
    // A new phone syncs the whole library; the refused scope change leaves it so.
    const std::vector<int64_t> once{1, 0, 1, 1};
    EXPECT_EQ(library(), once) << "the favourite alone, logged once";

    // Byte for byte the same upload, as a phone sends it that missed the first answer.
    auto again = send("POST", "/edits/a", batch.dump(), {bearer(key)});
    ASSERT_TRUE(again);
    ASSERT_EQ(again->status, 200);
    EXPECT_EQ(json::parse(again->body)["done"], all);
    EXPECT_EQ(events.edits().size(), 1u) << "nothing applied twice";
    EXPECT_EQ(library(), once);
}

// Edits the route keeps back from the library are answered as settled, in the batch's order,
// beside those the library settles; none of them is stored.
TEST_F(LibraryServerRoutes, EditsKeptBackAreAnsweredInBatchOrderAndNotStored) {
    writer->write([](WriteTransaction& tx) { test::insertSong(tx, {.id = "s1"}); });
    std::string key = pair("a");
    auto edit = [](const std::string& id, int64_t at, const char* type, json fields) {
        fields["id"] = id;
        fields["deviceId"] = "a";
        fields["at"] = at;
        fields["type"] = type;
        return fields;
    };
    // All conversions here carry the same stamp and differ only in id and bitrate.
    auto conversion = [&](const std::string& id, int64_t bitrate) {
        return edit(id, 1000, "setConversion",
                    {{"device", "a"}, {"convertLossless", true}, {"bitrate", bitrate}});
    };
    // Each case has its own permissions, because an edit can be kept back for its content or for
    // what the key may do. In the last one the conversion is permitted but its rate of 0 is not,
    // so it is kept back between two favourites that fail on permission, and the receipt still has
    // to follow the batch.
    struct Case {
        const char* what;
        KeyPermissions permissions;
        json edits;
        json done;
    };
    const Case cases[] = {
        {"rates no phone may choose",
         {KeyPermission::Sync, KeyPermission::Choose},
         {conversion("minus", -1), conversion("zero", 0),
          conversion("huge", std::numeric_limits<int64_t>::max())},
         {"minus", "zero", "huge"}},
        {"an empty id",
         kAllKeyPermissions,
         {edit("", 1000, "favorite", {{"songId", "s1"}, {"on", true}})},
         {""}},
        {"a favourite without the edits permission, around a scope change",
         {KeyPermission::Sync, KeyPermission::Choose},
         {edit("f1", 1000, "favorite", {{"songId", "s1"}, {"on", true}}), conversion("c0", 0),
          edit("f2", 1001, "favorite", {{"songId", "s1"}, {"on", true}})},
         {"f1", "c0", "f2"}},
    };
    const auto conversionOf = [&] {
        return writer->read([](ReadTransaction& tx) {
            Statement s =
                tx.prepare("SELECT convertLossless, convertBitrate FROM devices WHERE id = 'a'");
            EXPECT_TRUE(s.step());
            return std::pair{s.row().get<int64_t>(0), s.row().get<int64_t>(1)};
        });
    };
    // Read before the uploads, so the later comparison does not depend on what a new device's
    // conversion settings happen to be.
    const auto conversionBefore = conversionOf();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writer->setDevicePermissions("a", c.permissions);
        auto answer = send("POST", "/edits/a", json{{"edits", c.edits}}.dump(), {bearer(key)});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(json::parse(answer->body)["done"], c.done);
    }
    // Two subqueries in one SELECT give a single row, so both values come from the same moment.
    auto stored = writer->read([](ReadTransaction& tx) {
        Statement s = tx.prepare("SELECT (SELECT COUNT(*) FROM library_edits), "
                                 "(SELECT isFavorite FROM songs WHERE id = 's1')");
        EXPECT_TRUE(s.step());
        return std::pair{s.row().get<int64_t>(0), s.row().get<int64_t>(1)};
    });
    EXPECT_EQ(stored, std::pair(int64_t{0}, int64_t{0})) << "nothing logged, no favourite";
    EXPECT_EQ(conversionOf(), conversionBefore);
    // Held-back edits appear in the receipt but must not be announced.
    EXPECT_TRUE(events.edits().empty());
}

// A phone whose clock runs a year ahead: its favourite counts as made when the server got it,
// so the window's unfavourite a second later keeps its own time and the phone's next
// favourite, stamped right, is applied rather than lost behind the far-off one.
TEST_F(LibraryServerStart, AnEditStampedAheadOfTheServerIsTakenAsReceived) {
    // The server's time, moved by hand. It is atomic because the server reads it on its own
    // threads while the test advances it.
    std::atomic<int64_t> now{1'800'000'000'000};
    options.clock = [&now] { return now.load(); };
    writer->write([](WriteTransaction& tx) { test::insertSong(tx, {.id = "s1"}); });
    startServer();
    const std::string key = pair("a");
    const auto post = [&](const char* id, int64_t at, bool on) {
        json batch{{"edits",
                    {{{"id", id},
                      {"deviceId", "a"},
                      {"at", at},
                      {"type", "favorite"},
                      {"songId", "s1"},
                      {"on", on}}}}};
        auto answer = send("POST", "/edits/a", batch.dump(), {bearer(key)});
        EXPECT_TRUE(answer && answer->status == 200);
        return answer ? json::parse(answer->body)["done"] : json();
    };
    // Gives -1 for an edit that was not logged, so a missing row cannot be mistaken for a time.
    const auto storedAt = [&](const std::string& id) {
        return writer->read([&](ReadTransaction& tx) {
            Statement s = tx.prepare("SELECT at FROM library_edits WHERE id = ?");
            s.bindAll(id);
            return s.step() ? s.row().get<int64_t>(0) : int64_t{-1};
        });
    };
    const auto favourite = [&] {
        return writer->read([](ReadTransaction& tx) {
            Statement s = tx.prepare("SELECT isFavorite FROM songs WHERE id = 's1'");
            return s.step() && s.row().get<int64_t>(0) == 1;
        });
    };

    const int64_t received = now.load();
    // A year is 365 × 24 × 3,600,000 = 31,536,000,000 ms, past what a 32-bit int holds, so the
    // first factor is made 64-bit before the multiplication.
    EXPECT_EQ(post("ahead", received + int64_t{365} * 24 * 3'600'000, true), json({"ahead"}));
    // The stored time is the server's, so the far-off stamp is gone and cannot outrank edits made
    // later.
    EXPECT_EQ(storedAt("ahead"), received);
    EXPECT_TRUE(favourite());

    now += 1000;
    // Makes and applies the edit as the window does, past the HTTP route, with the clock one
    // second on.
    const auto unfavourite = stampLocalEdits({{LibraryEdit::Favorite{"s1", false}}}, now.load());
    ASSERT_EQ(writer->applyEdits(unfavourite, now.load()).at(unfavourite[0].id),
              LibraryEditMerge::Decision::Apply);
    // Had the phone's stamp been kept, this edit would have needed a time beyond it to win. It
    // keeps its true time, one second after the phone's edit arrived.
    EXPECT_EQ(storedAt(unfavourite[0].id), received + 1000) << "not re-stamped past the phone's";
    EXPECT_FALSE(favourite());

    now += 60'000;
    EXPECT_EQ(post("right", now.load(), true), json({"right"}));
    EXPECT_EQ(storedAt("right"), now.load());
    EXPECT_TRUE(favourite()) << "the later edit is applied";
    EXPECT_EQ(events.edits().back(), std::vector<std::string>{"right"});
}

// A phone sends its edits in the order it made them, so its later edit wins over its earlier
// one whatever its clock says: a clock an hour ahead, or three seconds past what the server
// allows, and two edits of one stamp. The ids are those the stamp rule's tie-break by id would
// decide the wrong way. The phone's next upload, with its clock still ahead, goes on winning.
TEST_F(LibraryServerStart, APhoneWhoseClockRunsAheadLosesNoneOfItsLaterEdits) {
    std::atomic<int64_t> now{1'800'000'000'000};
    options.clock = [&now] { return now.load(); };
    writer->write([](WriteTransaction& tx) {
        for (const char* id : {"s1", "s2", "s3"})
            test::insertSong(tx, {.id = id, .isFavorite = 0});
    });
    startServer();
    const std::string key = pair("a");
    // Sends the edits in the order given and returns the receipt, or a null json when there was no
    // answer, which then fails the caller's comparison instead of crashing it.
    const auto post = [&](const std::vector<json>& edits) {
        auto answer = send("POST", "/edits/a", json{{"edits", edits}}.dump(), {bearer(key)});
        EXPECT_TRUE(answer && answer->status == 200);
        return answer ? json::parse(answer->body)["done"] : json();
    };
    const auto favourite = [&](const std::string& song) {
        return column(*writer, "SELECT CAST(isFavorite AS TEXT) FROM songs WHERE id = ?", song) ==
               std::vector<std::string>{"1"};
    };
    const auto favouriteEdit = [](const std::string& id, int64_t at, const std::string& song,
                                  bool on) {
        return phoneEdit(id, "a", at, "favorite", {{"songId", song}, {"on", on}});
    };
    constexpr int64_t kHour = 3'600'000;
    // The second clock is the awkward one. Its first edit is stamped five seconds before the
    // phone's time, two seconds inside the allowance, and its second three seconds past it.
    // Pulling back only the second to the server's time would put it before the first and reverse
    // the two.
    const struct {
        const char* what;
        int64_t ahead;
        const char* song;
    } clocks[] = {
        {"an hour ahead", kHour, "s1"},
        {"three seconds past the allowance", LibraryEditMerge::kClockSkewMs + 3'000, "s2"},
    };
    for (const auto& clock : clocks) {
        SCOPED_TRACE(clock.what);
        const int64_t phone = now.load() + clock.ahead;
        // "z-on-" sorts after "a-off-", so if both edits ended up with one stamp and the larger id
        // won, the earlier favourite would beat the later unfavourite.
        const std::string on = std::string("z-on-") + clock.song;
        const std::string off = std::string("a-off-") + clock.song;
        EXPECT_EQ(post({favouriteEdit(on, phone - 5'000, clock.song, true),
                        favouriteEdit(off, phone, clock.song, false)}),
                  json({on, off}));
        EXPECT_FALSE(favourite(clock.song)) << "the unfavourite made five seconds later holds";
        // The server's clock and the phone's stamp below both move on by a second, so the phone
        // stays as far ahead as it was.
        now += 1'000;
        const std::string again = std::string("b-again-") + clock.song;
        EXPECT_EQ(post({favouriteEdit(again, phone + 1'000, clock.song, true)}), json({again}));
        EXPECT_TRUE(favourite(clock.song)) << "the next upload's favourite holds";
        now += 1'000;
    }

    // Archived and deleted for good at one stamp, in one upload: the deletion holds.
    const int64_t at = now.load() - 60'000;
    EXPECT_EQ(
        post({phoneEdit("c-create", "a", at - 1, "createPlaylist",
                        {{"playlistId", "p1"}, {"name", "Road"}}),
              phoneEdit("z-archive", "a", at, "archivePlaylist", {{"playlistId", "p1"}}),
              phoneEdit("a-delete", "a", at, "deletePlaylistForever", {{"playlistId", "p1"}})}),
        json({"c-create", "z-archive", "a-delete"}));
    EXPECT_TRUE(column(*writer, "SELECT id FROM playlists WHERE id = 'p1'").empty());
    // The playlist is gone but the deletion stays in the log of edits.
    EXPECT_EQ(column(*writer, "SELECT id FROM library_edits WHERE id = 'a-delete'"),
              std::vector<std::string>{"a-delete"});
    // This edit carries a later stamp than the deletion and still must not bring the playlist
    // back. It is settled like any other, so the phone stops sending it.
    EXPECT_EQ(post({phoneEdit("d-recreate", "a", now.load(), "createPlaylist",
                              {{"playlistId", "p1"}, {"name", "Road"}})}),
              json({"d-recreate"}));
    EXPECT_TRUE(column(*writer, "SELECT id FROM playlists WHERE id = 'p1'").empty())
        << "a playlist deleted for good stays so";
}

// One upload holding a good unfavourite beside one edit the library cannot read: each edit
// stands alone. The unreadable one is settled as dropped (its id in the receipt, so the phone
// forgets it), with a line naming it; a name whose text is broken keeps its edit, with U+FFFD
// where it could not be read; a track the route never keeps spoils nothing. Only a body that
// is not a batch in JSON is refused.
TEST_F(LibraryServerRoutes, OneUnreadableEditHoldsNoOtherBack) {
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string key = pair("a");
    // "@" stands for the case's own edit id.
    const std::string head = R"({"id":"@","deviceId":"a","at":1000,)";
    const struct {
        const char* what;
        std::string edit;
        // The receipt's first id (none: the edit names none), and what the library then holds.
        std::optional<std::string> settled;
        // A part of the log line to look for. An empty text means the case expects no particular
        // line and none is looked for.
        std::string logged;
        std::string query;
        // Rows the query must give afterwards. The last case counts the good edits logged so far
        // and expects 8 because it is the eighth case, so adding or moving cases changes that
        // number.
        std::vector<std::string> rows;
    } cases[] = {
        {"a name cut inside an emoji",
         head + R"("type":"createPlaylist","playlistId":"p1","name":"Half \ud83c"})",
         "@",
         "",
         "SELECT name FROM playlists WHERE id = 'p1'",
         {"Half " + fffd}},
        {"a name of bytes that are not UTF-8",
         head + "\"type\":\"createPlaylist\",\"playlistId\":\"p2\",\"name\":\"Caf\xC3 \xFF\"}",
         "@",
         "",
         "SELECT name FROM playlists WHERE id = 'p2'",
         {"Caf" + fffd + " " + fffd}},
        {"on as text",
         head + R"("type":"favorite","songId":"x","on":"yes"})",
         "@",
         R"([SyncRoutes] edit "@" from a cannot be read (edit: "on" must be true or false); )"
         "dropped",
         "SELECT CAST(isFavorite AS TEXT) FROM songs WHERE id = 'x'",
         {"0"}},
        {"at written with a fraction",
         R"({"id":"@","deviceId":"a","at":1767225600000.0,"type":"favorite","songId":"x",)"
         R"("on":true})",
         "@",
         R"([SyncRoutes] edit "@" from a cannot be read (edit: "at" must be a 64-bit )"
         "integer); dropped",
         "SELECT CAST(isFavorite AS TEXT) FROM songs WHERE id = 'x'",
         {"0"}},
        {"a track with only a title",
         head + R"("type":"favorite","songId":"x","on":true,"track":{"title":"T"}})",
         "@",
         "",
         "SELECT CAST(isFavorite AS TEXT) FROM songs WHERE id = 'x'",
         {"1"}},
        {"an edit id cut inside an emoji",
         R"({"id":"cut \ud83c","deviceId":"a","at":1000,"type":"createPlaylist",)"
         R"("playlistId":"p3","name":"Road"})",
         "cut " + fffd,
         R"([SyncRoutes] edit "cut )" + fffd + R"(" from a holds a id past)",
         "SELECT name FROM playlists WHERE id = 'p3'",
         {}},
        {"a playlist id of bytes that are not UTF-8",
         head + "\"type\":\"createPlaylist\",\"playlistId\":\"p\xFF\",\"name\":\"Road\"}",
         "@",
         R"([SyncRoutes] edit "@" from a holds a playlistId past its bounds; dropped)",
         "SELECT CAST(count(*) AS TEXT) FROM playlists WHERE name = 'Road'",
         {"0"}},
        {"no object",
         "5",
         std::nullopt,
         "[SyncRoutes] edit 1 of an upload from a names no id and cannot be read",
         "SELECT CAST(count(*) AS TEXT) FROM library_edits WHERE id LIKE 'good-%'",
         {"8"}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string song = "s" + std::to_string(++round);
        const std::string id = "bad-" + std::to_string(round);
        // Puts this round's id in place of each "@". The search starts over from the front each
        // time and still ends, because the id itself holds no "@".
        const auto named = [&](std::string text) {
            for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
                text.replace(at, 1, id);
            return text;
        };
        // Sets the same start for every round: a fresh song already marked favourite for the good
        // edit to clear, and song x removed and put back unmarked, so an earlier case's favourite
        // cannot leak into this one.
        writer->write([&](WriteTransaction& tx) {
            test::insertSong(tx, {.id = song, .isFavorite = 1});
            tx.exec("DELETE FROM songs WHERE id = 'x'");
            test::insertSong(tx, {.id = "x", .isFavorite = 0});
        });
        const std::string good = "good-" + song;
        // The bad edit comes first, so the good one applies only if reading goes on past the
        // fault.
        const std::string body =
            R"({"edits":[)" + named(c.edit) + "," +
            phoneEdit(good, "a", 2000, "favorite", {{"songId", song}, {"on", false}}).dump() + "]}";
        LogCapture capture;
        auto answer = send("POST", "/edits/a", body, {bearer(key)});
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200);
        json done = json::array();
        // An edit that names no usable id has nothing to list, so the receipt then holds the good
        // edit alone.
        if (c.settled) {
            done.push_back(named(*c.settled));
        }
        done.push_back(good);
        EXPECT_EQ(json::parse(answer->body)["done"], done);
        EXPECT_EQ(column(*writer, "SELECT CAST(isFavorite AS TEXT) FROM songs WHERE id = ?", song),
                  std::vector<std::string>{"0"})
            << "the good edit applied";
        if (!c.logged.empty()) {
            EXPECT_TRUE(capture.contains(named(c.logged))) << named(c.logged);
        }
        EXPECT_EQ(column(*writer, c.query), c.rows);
        // The same upload again settles the same, as the phone would send it if it missed
        // the answer.
        auto again = send("POST", "/edits/a", body, {bearer(key)});
        ASSERT_TRUE(again);
        EXPECT_EQ(json::parse(again->body)["done"], done);
    }

    // In turn: no JSON at all, a batch cut short, an object where the list belongs, and a stray
    // byte outside any string, where it cannot be replaced as it is inside a name.
    for (const std::string& refused :
         {std::string("edits please"), std::string(R"({"edits":[{"id":"x"})"),
          std::string(R"({"edits":{"id":"x"}})"), std::string("{\"edits\":[\xFF]}")}) {
        SCOPED_TRACE(refused);
        auto answer = send("POST", "/edits/a", refused, {bearer(key)});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400);
    }
}

// Bodies made to cost memory far beyond their size cost little: deep nesting is refused with
// 400 before its tree is built; masses of tiny values, beside the edits or as edits no one
// could read, build no more than one upload settles and settle nothing. The same key goes on
// working.
TEST_F(LibraryServerRoutes, HostileJsonBodiesAreRefusedBeforeTheirTreeIsBuilt) {
    std::string key = pair("a");
    // Puts `depth` openings and as many closings around a single 0, so the text is well formed and
    // only its depth is at fault.
    auto nested = [](size_t depth, const std::string& open, const std::string& close) {
        std::string text;
        for (size_t i = 0; i < depth; ++i)
            text += open;
        text += "0";
        for (size_t i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    // With the last one, 1,500,001 zeros in the list of edits, not one of which can be read as an
    // edit.
    std::string tiny = R"({"edits":[)";
    for (int i = 0; i < 1'500'000; ++i)
        tiny += "0,";
    tiny += "0]}";
    // 16 MiB of empty objects beside an empty batch: more values than any batch holds.
    std::string objects = R"({"edits":[],"x":[{})";
    // The margin of 8 keeps the body below 16 MiB. The loop last runs at 9 bytes under or more,
    // adds 3, and the closing two bytes leave it at least 4 short.
    while (objects.size() < (16u << 20) - 8)
        objects += ",{}";
    objects += "]}";
    LogCapture capture;
    // Depth is refused with 400, while sheer number is answered with 200 and an empty receipt. In
    // the third row the outer object and 64 arrays make 65 levels.
    const std::tuple<const char*, std::string, int> bodies[] = {
        {"16 MiB of empty objects", objects, 200},
        {"8 Mi brackets", std::string(8 << 20, '[') + std::string(8 << 20, ']'), 400},
        {"arrays one past the depth", R"({"edits":)" + nested(64, "[", "]") + "}", 400},
        {"objects nested deep", nested(100'000, R"({"a":)", "}"), 400},
        {"tiny values past the budget", tiny, 200},
    };
    for (const auto& [name, body, status] : bodies) {
        SCOPED_TRACE(name);
        auto answer = send("POST", "/edits/a", body, {bearer(key)});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, status);
        if (status == 200) {
            // The good status must not hide a settled edit: the receipt is empty.
            EXPECT_EQ(answer->body, R"({"done":[]})");
        }
    }
    EXPECT_TRUE(capture.contains("[HttpServer] edits from a nest deeper than a batch of "
                                 "edits; answering 400"));
    // The first unreadable edit gets a line of its own and the others are summed up in the line
    // checked next, so a mass of them does not flood the log.
    EXPECT_TRUE(capture.contains("[SyncRoutes] edit 1 of an upload from a names no id and cannot "
                                 "be read (edit must be a JSON object); dropped"));
    EXPECT_TRUE(capture.contains(" more that cannot be read; dropped"));
    EXPECT_TRUE(events.edits().empty());
    // The pairing route, which takes no key, is given 65 levels too.
    auto pairing = send("POST", "/pair", nested(65, "[", "]"));
    ASSERT_TRUE(pairing);
    EXPECT_EQ(pairing->status, 400);
    EXPECT_EQ(send("POST", "/edits/a", R"({"edits":[]})", {bearer(key)})->body, R"({"done":[]})");
}

// An id names a thing, so one a phone sends is taken as it is or not at all: up to 256
// characters without a control character. An edit with an id past that is settled as
// dropped, logged on one line, and nothing of it is stored or announced; so is a pairing.
TEST_F(LibraryServerRoutes, IdsFromAPhoneAreBoundedAndNothingPastThemIsStored) {
    std::string key = pair("a");
    const std::string uuid = "6f1c0c48-3e53-4d6e-9d0a-2b1f6a9c1e11";
    // Uploads one createPlaylist edit, so each call tests one pair of ids and its receipt holds
    // one entry.
    auto create = [&](const std::string& editId, const std::string& playlistId,
                      const std::string& name) {
        json edit{{"id", editId},
                  {"deviceId", "a"},
                  {"at", 1000},
                  {"type", "createPlaylist"},
                  {"playlistId", playlistId},
                  {"name", name}};
        return send("POST", "/edits/a", json{{"edits", {edit}}}.dump(), {bearer(key)});
    };
    // At the bound in characters but twice it in bytes, so a bound that counted bytes would refuse
    // it.
    std::string longest;
    for (size_t i = 0; i < 256; ++i)
        longest += "\xc3\xa9"; // "é": 256 characters in 512 bytes
    auto stored = create(longest, longest, "Road");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->body, R"({"done":[")" + longest + R"("]})");

    LogCapture capture;
    // Cases with a bad edit id use the good playlist id p1, and those with a bad playlist id the
    // good edit id e1, so each has a single fault.
    const std::tuple<const char*, std::string, std::string> refused[] = {
        {"an id one past", longest + "e", "p1"},
        {"a 10 MiB id", std::string(10 << 20, 'e'), "p1"},
        {"a line break in an id", "00000000-evil\nregistered: x (new)", "p1"},
        {"an escape in a playlist id", "e1", "p1\x1b[2J"},
        {"a playlist id one past", "e1", longest + "p"},
        {"a C1 control in a playlist id", "e1", "p1\xc2\x9b"},
    };
    for (const auto& [what, editId, playlistId] : refused) {
        SCOPED_TRACE(what);
        auto answer = create(editId, playlistId, "Road");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        // The refused id comes back exactly as sent, even the one of 10 MiB, because the phone has
        // to recognise it to forget the edit.
        EXPECT_EQ(json::parse(answer->body)["done"], json({editId})) << "settled as dropped";
    }
    // One bad id among the tracks drops the whole reorder, though the playlist id and the first
    // track are fine.
    json reorder{{"id", "e2"},         {"deviceId", "a"},
                 {"at", 1000},         {"type", "reorderPlaylist"},
                 {"playlistId", uuid}, {"trackIds", {"s1", "s2\r\n"}}};
    EXPECT_EQ(send("POST", "/edits/a", json{{"edits", {reorder}}}.dump(), {bearer(key)})->body,
              R"({"done":["e2"]})");
    EXPECT_TRUE(capture.contains(
        R"([SyncRoutes] edit "e1" from a holds a playlistId past its bounds; dropped)"));
    EXPECT_TRUE(capture.contains(
        R"([SyncRoutes] edit "e2" from a holds a trackIds past its bounds; dropped)"));
    // The long id is cut in the log and its size given instead: 10 × 1,048,576 = 10,485,760 bytes.
    EXPECT_TRUE(capture.contains("\"… (10485760 bytes) from a holds a id past its bounds"));
    // Six refused edits and the reorder make seven lines. The id with a line break in it must not
    // add one, which would let a phone write log lines of its own.
    EXPECT_EQ(capture.lines().size(), std::size(refused) + 1) << "one line per edit";
    for (const std::string& line : capture.lines()) {
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_LT(line.size(), 1024u);
    }
    auto playlists = writer->read([](ReadTransaction& tx) {
        Statement s = tx.prepare("SELECT count(*) FROM playlists");
        return s.step() ? s.row().get<int64_t>(0) : -1;
    });
    EXPECT_EQ(playlists, 1) << "only the playlist within bounds";
    EXPECT_EQ(events.edits().size(), 1u);

    // Pairing: the phone's id.
    for (const std::string& deviceId : {std::string("00000000-evil\nregistered: x"),
                                        std::string(257, 'd'), std::string("Pho\0ne", 6)}) {
        auto ticket = server->openPairingAndWait("");
        ASSERT_TRUE(ticket);
        auto link = std::get<PairLink>(PairLink::decode(ticket->link));
        json body{{"secret", link.secret}, {"deviceId", deviceId}, {"deviceName", "Phone"}};
        EXPECT_EQ(send("POST", "/pair", body.dump())->status, 400) << deviceId.size();
    }
    // The pairing in the first line of the test; the three refused ones registered nothing.
    EXPECT_EQ(events.registrations().size(), 1u) << "only the first pairing";
}

// Ids as phones make them ("edit-" and a UUID, "playlist-" and a UUID, a device id of 40
// characters) are taken whole: paired, applied, logged, read back by the window and sent
// back in the manifest.
TEST_F(LibraryServerRoutes, IdsAsLongAsPhonesMakeThemRoundTripToTheManifest) {
    const std::string uuid = "6f1c0c48-3e53-4d6e-9d0a-2b1f6a9c1e11";
    const std::string songId = "song-" + uuid;
    writer->write([&](WriteTransaction& tx) { test::insertSong(tx, {.id = songId}); });
    // Pairs devices with ids of several lengths, up to and including the bound of 256.
    for (size_t length : {size_t{37}, size_t{40}, size_t{256}}) {
        SCOPED_TRACE(length);
        pair(std::string(length, 'd'));
    }
    // "device-" has 7 characters and 33 of the UUID's 36 follow.
    const std::string deviceId = "device-" + uuid.substr(0, 33); // 40 characters
    const std::string key = pair(deviceId);
    const std::string playlistId = "playlist-" + uuid;
    // Serves as an edit id right at the bound, which has to be logged and returned in full.
    const std::string longestId(256, 'x');
    auto edit = [&](const std::string& id, int64_t at, const char* type, json fields) {
        return phoneEdit(id, deviceId, at, type, std::move(fields));
    };
    const json edits{
        edit("edit-" + uuid, 1000, "favorite", {{"songId", songId}, {"on", true}}),
        edit("edit-create-" + uuid, 1001, "createPlaylist",
             {{"playlistId", playlistId}, {"name", "Road"}}),
        edit(longestId, 1002, "addToPlaylist", {{"playlistId", playlistId}, {"songId", songId}}),
    };
    auto answer = send("POST", "/edits/" + deviceId, json{{"edits", edits}}.dump(), {bearer(key)});
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    const json ids{"edit-" + uuid, "edit-create-" + uuid, longestId};
    EXPECT_EQ(json::parse(answer->body)["done"], ids);
    ASSERT_FALSE(events.edits().empty());
    EXPECT_EQ(events.edits().back(), ids.get<std::vector<std::string>>());

    const auto text = [&](const std::string& query) { return column(*writer, query); };
    // Sorted, because the query below orders by id while the receipt keeps the order of the
    // upload.
    std::vector<std::string> logged = ids.get<std::vector<std::string>>();
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(text("SELECT id FROM library_edits ORDER BY id"), logged);
    EXPECT_EQ(text("SELECT DISTINCT deviceId FROM library_edits"),
              std::vector<std::string>{deviceId});
    EXPECT_EQ(text("SELECT id FROM playlists WHERE isAuto = 0"),
              std::vector<std::string>{playlistId});
    EXPECT_EQ(column(*writer, "SELECT songId FROM playlist_songs WHERE playlistId = ?", playlistId),
              std::vector<std::string>{songId});
    EXPECT_EQ(text("SELECT id FROM songs WHERE isFavorite = 1"), std::vector<std::string>{songId});

    // From here on through the reader, the side the window uses, and then through the manifest,
    // the side the phone sees: an id shortened on either way would not match.
    const std::vector<Playlist> shown = reader->playlists();
    auto listed = std::find_if(shown.begin(), shown.end(),
                               [&](const Playlist& p) { return p.id == playlistId; });
    ASSERT_NE(listed, shown.end()) << "the window's playlists";
    EXPECT_EQ(listed->trackCount, 1);

    auto manifest = send("GET", "/manifest/" + deviceId, {}, {bearer(key)});
    ASSERT_TRUE(manifest);
    ASSERT_EQ(manifest->status, 200);
    const json sent = json::parse(manifest->body);
    json playlist;
    for (const json& p : sent["playlists"]) {
        if (p["id"] == playlistId)
            playlist = p;
    }
    // Still null if the playlist was not found. Stopping here with the start of the manifest shown
    // is clearer than failures on each field.
    ASSERT_TRUE(playlist.is_object()) << manifest->body.substr(0, 400);
    EXPECT_EQ(playlist["name"], "Road");
    EXPECT_EQ(playlist["trackIds"], json({songId}));
    ASSERT_EQ(sent["songs"].size(), 1u);
    EXPECT_EQ(sent["songs"][0]["id"], songId);
    EXPECT_EQ(sent["songs"][0]["isFavorite"], true);
}

// A name is the person's text: a control character in it becomes a space and one past 1,024
// characters is clipped at a character, and the playlist, its songs and its renames are kept;
// so is the name a phone gives itself when the window's name is empty.
TEST_F(LibraryServerRoutes, ANameWithAControlOrPastItsLengthKeepsItsPlaylistInASoundForm) {
    writer->write([](WriteTransaction& tx) {
        test::insertSong(tx, {.id = "s1"});
        test::insertSong(tx, {.id = "s2"});
    });
    const std::string key = pair("a");
    auto edit = [](const std::string& id, int64_t at, const char* type, json fields) {
        return phoneEdit(id, "a", at, type, std::move(fields));
    };
    LogCapture capture;
    // The first name holds a line break and the last a tab. Had either edit been dropped for it,
    // the playlist or its rename would be missing, and the songs would have had nothing to go
    // into.
    const json trip{
        edit("c1", 1000, "createPlaylist", {{"playlistId", "trip"}, {"name", "Road\nTrip"}}),
        edit("a1", 1001, "addToPlaylist", {{"playlistId", "trip"}, {"songId", "s1"}}),
        edit("a2", 1002, "addToPlaylist", {{"playlistId", "trip"}, {"songId", "s2"}}),
        edit("r1", 1003, "renamePlaylist", {{"playlistId", "trip"}, {"name", "Cut\tMix renamed"}}),
    };
    auto answer = send("POST", "/edits/a", json{{"edits", trip}}.dump(), {bearer(key)});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, R"({"done":["c1","a1","a2","r1"]})");
    ASSERT_FALSE(events.edits().empty());
    EXPECT_EQ(events.edits().back(), (std::vector<std::string>{"c1", "a1", "a2", "r1"}));

    const auto text = [&](const std::string& query, const std::string& value) {
        return column(*writer, query, value);
    };
    EXPECT_EQ(text("SELECT name FROM playlists WHERE id = ?", "trip"),
              std::vector<std::string>{"Cut Mix renamed"});
    EXPECT_EQ(
        text("SELECT songId FROM playlist_songs WHERE playlistId = ? ORDER BY position", "trip"),
        (std::vector<std::string>{"s1", "s2"}));

    // At the bound exactly, so one more character has to be clipped, whether it is added at the
    // end or at the front.
    std::string longest;
    for (size_t i = 0; i < 1024; ++i)
        longest += "\xc3\xa9"; // "é": 1,024 characters in 2,048 bytes
    // The third row starts with a one-byte "e", so 1,024 characters are that and 1,023 of two
    // bytes. Hence the 2,046 bytes of the expected text: a cut at 2,048 bytes would split a
    // character. Control characters become one space each, neither merged nor trimmed, as the last
    // row shows.
    const std::tuple<const char*, std::string, std::string> names[] = {
        {"a 10 MiB name", std::string(10 << 20, 'n'), std::string(1024, 'n')},
        {"a name one past", longest + "e", longest},
        {"a name past, clipped at a character", "e" + longest, "e" + longest.substr(0, 2046)},
        {"a NUL in a name", std::string("Road\0Trip", 9), "Road Trip"},
        {"a C1 control in a name", "Road\xc2\x9bTrip", "Road Trip"},
        {"an escape and a DEL", "\x1b[2JRoad\x7f", " [2JRoad "},
        {"line breaks", "\r\nRoad\r\n", "  Road  "},
    };
    int64_t at = 2000;
    for (const auto& [what, name, kept] : names) {
        SCOPED_TRACE(what);
        // Taken before the stamp is advanced in the edit below. The same text serves as edit id
        // and playlist id, so each round makes a playlist of its own.
        const std::string id = "p" + std::to_string(at);
        auto created =
            send("POST", "/edits/a",
                 json{{"edits",
                       {edit(id, at++, "createPlaylist", {{"playlistId", id}, {"name", name}})}}}
                     .dump(),
                 {bearer(key)});
        ASSERT_TRUE(created);
        EXPECT_EQ(json::parse(created->body)["done"], json({id}));
        EXPECT_EQ(text("SELECT name FROM playlists WHERE id = ?", id),
                  std::vector<std::string>{kept});
    }
    // Names are mended, whereas ids out of bounds are refused, so no edit here may be logged as
    // dropped.
    EXPECT_FALSE(capture.contains("past its bounds"));

    const std::vector<Playlist> shown = reader->playlists();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const Playlist& p) {
        return p.id == "trip" && p.name == "Cut Mix renamed" && p.trackCount == 2;
    })) << "the window's playlists";
    auto manifest = send("GET", "/manifest/a", {}, {bearer(key)});
    ASSERT_TRUE(manifest);
    json sentTrip;
    const json sent = json::parse(manifest->body);
    for (const json& p : sent["playlists"]) {
        if (p["id"] == "trip")
            sentTrip = p;
    }
    EXPECT_EQ(sentTrip["name"], "Cut Mix renamed");
    EXPECT_EQ(sentTrip["trackIds"], json({"s1", "s2"}));

    // Pairing with no name typed in the window takes the phone's, in the same form.
    const std::pair<std::string, std::string> phones[] = {
        {"Pixel\n8", "Pixel 8"},
        {std::string(1025, 'n'), std::string(1024, 'n')},
        {std::string("Pho\0ne", 6), "Pho ne"},
    };
    for (const auto& [sentName, keptName] : phones) {
        auto ticket = server->openPairingAndWait("");
        ASSERT_TRUE(ticket);
        auto link = std::get<PairLink>(PairLink::decode(ticket->link));
        // The three kept names are 7, 1,024 and 6 characters long, so their lengths give three
        // different device ids.
        const std::string deviceId = "phone" + std::to_string(keptName.size());
        json body{{"secret", link.secret}, {"deviceId", deviceId}, {"deviceName", sentName}};
        auto granted = send("POST", "/pair", body.dump());
        ASSERT_TRUE(granted);
        ASSERT_EQ(granted->status, 200) << keptName;
        EXPECT_EQ(json::parse(granted->body)["deviceName"], keptName);
        // The mended name is both what the phone is told and what is stored.
        EXPECT_EQ(text("SELECT name FROM devices WHERE id = ?", deviceId),
                  std::vector<std::string>{keptName});
    }
}

// A phone away for long: its outbox holds 22 reorders of a playlist of about 9,800 songs and
// an unfavourite, 8.6 MB of some 215,600 values. Each upload settles the edits that fit, in
// order, and the phone, sending what is left, empties its outbox in a few uploads with
// nothing lost. An edit that alone holds more values than an upload settles is the one kind
// dropped for its size, and holds back none after it.
TEST_F(LibraryServerRoutes, ALargeOutboxDrainsInOrderOverAFewUploads) {
    // Only these twelve songs are in the library. The other ids in each reorder name songs it
    // lacks, which have to be passed over without spoiling the order of the twelve.
    std::vector<std::string> songs;
    for (int i = 0; i < 12; ++i)
        songs.push_back("s" + std::to_string(i));
    writer->write([&](WriteTransaction& tx) {
        for (const std::string& id : songs)
            test::insertSong(tx, {.id = id, .isFavorite = 1});
    });
    const std::string key = pair("a");
    int64_t at = 1000;
    // Each edit made gets the next stamp, so the order of the outbox and the order of the stamps
    // agree.
    auto edit = [&](const std::string& id, const char* type, json fields) {
        return phoneEdit(id, "a", at++, type, std::move(fields));
    };
    // The playlist's song ids, the library's twelve among ids of songs the phone has and
    // this library has not, rotated by `turn`.
    auto order = [&](size_t count, size_t turn) {
        std::vector<std::string> ids;
        for (size_t i = 0; i < count; ++i) {
            char id[48];
            std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012zu", i);
            // Positions 0, 800, 1,600 and so on up to 8,800 take the library's songs s0 to s11.
            // Position 9,600 would be the thirteenth, so the second test leaves it with a made-up
            // id.
            ids.emplace_back(i % 800 == 0 && i / 800 < songs.size() ? songs[i / 800] : id);
        }
        // Turns the list left by 800 places for each turn, so turn 1 starts with s1. The start has
        // to stay within the list: with 9,800 ids, turn 11 moves it to 8,800, which is why callers
        // take the turn modulo 12.
        std::rotate(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(turn * 800), ids.end());
        return ids;
    };
    std::vector<json> outbox{
        edit("create", "createPlaylist", {{"playlistId", "big"}, {"name", "Big"}})};
    for (const std::string& song : songs)
        outbox.push_back(
            edit("add-" + song, "addToPlaylist", {{"playlistId", "big"}, {"songId", song}}));
    for (size_t turn = 0; turn < 22; ++turn)
        outbox.push_back(edit("order-" + std::to_string(turn), "reorderPlaylist",
                              {{"playlistId", "big"}, {"trackIds", order(9'800, turn % 12)}}));
    outbox.push_back(edit("unfavourite", "favorite", {{"songId", "s0"}, {"on", false}}));
    std::vector<std::string> sent;
    for (const json& e : outbox)
        sent.push_back(e["id"]);

    LogCapture capture;
    // Plays the phone: sends what is left, strikes off what the receipt lists, and goes on until
    // nothing is left. The cap of 10 uploads ends the loop if the server should settle nothing.
    const auto drain = [&](std::vector<json> left) {
        std::vector<std::string> done;
        int uploads = 0;
        while (!left.empty() && uploads < 10) {
            const std::string body = json{{"edits", left}}.dump();
            auto answer = send("POST", "/edits/a", body, {bearer(key)});
            ++uploads;
            if (!answer || answer->status != 200) {
                // ADD_FAILURE and break, not ASSERT, because this lambda returns a value.
                ADD_FAILURE() << "upload " << uploads << ": "
                              << (answer ? std::to_string(answer->status) : "no answer");
                break;
            }
            const auto settled = json::parse(answer->body)["done"].get<std::vector<std::string>>();
            EXPECT_FALSE(settled.empty()) << "upload " << uploads << " settled nothing";
            // Bounded by both lists, so a receipt longer than the outbox fails the comparisons in
            // the test and does not read past the end.
            for (size_t i = 0; i < settled.size() && i < left.size(); ++i)
                EXPECT_EQ(settled[i], left[i]["id"].get<std::string>()) << "in the outbox's order";
            done.insert(done.end(), settled.begin(), settled.end());
            left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(
                                                        std::min(settled.size(), left.size())));
        }
        return std::pair{done, uploads};
    };
    EXPECT_GT((json{{"edits", outbox}}.dump().size()), 8'000'000u);
    const auto [done, uploads] = drain(outbox);
    // The receipts joined together have to equal the outbox, so no edit is lost, repeated or
    // moved.
    EXPECT_EQ(done, sent);
    EXPECT_GE(uploads, 2) << "no upload settles more than its values";
    EXPECT_LE(uploads, 3);
    // The outbox has 36 edits: a create, 12 adds, 22 reorders and the unfavourite. With 3 left
    // over, the first upload settled 33, the last 20 of them reorders with 196,000 track ids in
    // all.
    EXPECT_TRUE(capture.contains("[SyncRoutes] edits from a: 3 past what one upload settles; "
                                 "left for the next"));

    const auto rows = [&](const std::string& query) { return column(*writer, query); };
    std::vector<std::string> expected;
    // The last reorder used turn 21 % 12 = 9, so the library's songs have to stand as s9, s10,
    // s11, then s0 to s8.
    for (const std::string& id : order(9'800, 21 % 12))
        if (std::find(songs.begin(), songs.end(), id) != songs.end())
            expected.push_back(id);
    EXPECT_EQ(rows("SELECT songId FROM playlist_songs WHERE playlistId = 'big' ORDER BY position"),
              expected)
        << "the last reorder holds";
    EXPECT_EQ(rows("SELECT id FROM songs WHERE isFavorite = 0"), std::vector<std::string>{"s0"});
    EXPECT_EQ(rows("SELECT id FROM library_edits WHERE id IN ('order-21', 'unfavourite') "
                   "ORDER BY id"),
              (std::vector<std::string>{"order-21", "unfavourite"}));

    // One reorder of more songs than an upload settles, then a favourite.
    const std::vector<json> huge{
        edit("huge", "reorderPlaylist", {{"playlistId", "big"}, {"trackIds", order(200'001, 1)}}),
        edit("favourite", "favorite", {{"songId", "s0"}, {"on", true}})};
    const auto [hugeDone, hugeUploads] = drain(huge);
    EXPECT_EQ(hugeDone, (std::vector<std::string>{"huge", "favourite"}));
    // The favourite behind it goes through in the same upload.
    EXPECT_EQ(hugeUploads, 1);
    EXPECT_TRUE(capture.contains(R"([SyncRoutes] edit "huge" from a alone holds more values )"
                                 "than an upload settles; dropped"));
    // The dropped reorder left the playlist as the earlier one had set it.
    EXPECT_EQ(rows("SELECT songId FROM playlist_songs WHERE playlistId = 'big' ORDER BY position"),
              expected);
    EXPECT_TRUE(rows("SELECT id FROM songs WHERE isFavorite = 0").empty());
}

// An outbox past what one upload takes (60 reorders of a playlist of 10,000 songs, then a
// favourite: 24 MB) is taken whole each time: every upload is answered, settles the next
// edits of the outbox in order, and the favourite at its end is applied by the last.
TEST_F(LibraryServerRoutes, AnOutboxPastWhatOneUploadTakesDrains) {
    writer->write([&](WriteTransaction& tx) {
        test::insertSong(tx, {.id = "s0", .isFavorite = 0});
        test::insertSong(tx, {.id = "s1", .isFavorite = 0});
    });
    const std::string key = pair("a");
    int64_t at = 1000;
    auto edit = [&](const std::string& id, const char* type, json fields) {
        return phoneEdit(id, "a", at++, type, std::move(fields));
    };
    std::vector<json> outbox{
        edit("create", "createPlaylist", {{"playlistId", "big"}, {"name", "Big"}}),
        edit("add-s0", "addToPlaylist", {{"playlistId", "big"}, {"songId", "s0"}}),
        edit("add-s1", "addToPlaylist", {{"playlistId", "big"}, {"songId", "s1"}})};
    for (int turn = 0; turn < 60; ++turn) {
        std::vector<std::string> ids;
        for (int i = 0; i < 10'000; ++i) {
            char id[48];
            // The id is 38 characters. With quotes and a comma that makes 41 bytes, and 60 ×
            // 10,000 of them give some 24.6 MB, which is where the size checked below comes from.
            std::snprintf(id, sizeof id, "s-%08d-0000-4000-8000-%012d", turn, i);
            ids.emplace_back(id);
        }
        // On even turns s0 comes first and s1 last, on odd turns the other way round. The last
        // turn is 59, so s1 has to come before s0 at the end, and a lost final reorder would show.
        ids[static_cast<size_t>(turn % 2) * 9'999] = "s0";
        ids[static_cast<size_t>(1 - turn % 2) * 9'999] = "s1";
        outbox.push_back(edit("order-" + std::to_string(turn), "reorderPlaylist",
                              {{"playlistId", "big"}, {"trackIds", ids}}));
    }
    outbox.push_back(edit("favourite", "favorite", {{"songId", "s0"}, {"on", true}}));
    const size_t size = json{{"edits", outbox}}.dump().size();
    ASSERT_GT(size, 24'000'000u);
    // Makes sure the body really exceeds what the server reads of one upload under these options.
    // If that limit were raised past this size, the test would prove nothing.
    ASSERT_GT(size, options.limits.editsHeadBytes);

    LogCapture capture;
    std::vector<json> left = outbox;
    std::vector<std::string> done;
    int uploads = 0;
    // Ends after 8 uploads at the latest, and the check on what is left then reports how many
    // edits remained.
    while (!left.empty() && uploads < 8) {
        // The whole remainder is sent each time, as the phone cannot know how much the server will
        // take.
        auto answer = send("POST", "/edits/a", json{{"edits", left}}.dump(), {bearer(key)});
        ++uploads;
        ASSERT_TRUE(answer) << "upload " << uploads;
        ASSERT_EQ(answer->status, 200) << "upload " << uploads;
        const auto settled = json::parse(answer->body)["done"].get<std::vector<std::string>>();
        ASSERT_FALSE(settled.empty()) << "upload " << uploads << " settled nothing";
        for (size_t i = 0; i < settled.size(); ++i)
            ASSERT_EQ(settled[i], left[i]["id"].get<std::string>()) << "in the outbox's order";
        done.insert(done.end(), settled.begin(), settled.end());
        left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(settled.size()));
    }
    EXPECT_TRUE(left.empty()) << left.size() << " edits left after " << uploads << " uploads";
    // The 60 reorders hold 600,000 track ids, far more than one upload settles, so fewer than
    // three would mean the limit was not applied.
    EXPECT_GE(uploads, 3);
    EXPECT_EQ(done.size(), outbox.size());
    EXPECT_TRUE(capture.contains(" bytes past what one upload takes; left for the next"));
    EXPECT_EQ(column(*writer, "SELECT CAST(isFavorite AS TEXT) FROM songs WHERE id = 's0'"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(column(*writer, "SELECT songId FROM playlist_songs WHERE playlistId = 'big' "
                              "ORDER BY position"),
              (std::vector<std::string>{"s1", "s0"}))
        << "the last reorder holds";
}

// A neighbour that holds every connection its address may have locks no phone out, and the
// descriptors it holds come out of a limit raised to what the system allows. Past its cap,
// each of its new connections takes the place of its own that waited longest.
TEST_F(LibraryServerRoutes, ANeighbourPastItsConnectionCapLocksNoPhoneOut) {
    std::string key = pair("phone");
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The server runs in this process, so the limit it raised at its start can be read here: the
    // soft limit has to equal the hard one.
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
    const uint32_t cap = options.limits.connectionsPerAddress;
    std::vector<std::unique_ptr<TlsTestClient>> neighbour;
    // Eight connections more than one address may hold, kept open in the vector. Each of the last
    // eight has to push out one of the first eight, and the newest has to be usable.
    for (uint32_t i = 0; i < cap + 8; ++i) {
        neighbour.push_back(std::make_unique<TlsTestClient>(port(), 0, true, "127.0.0.1"));
    }
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_TRUE(neighbour[i]->serverClosed()) << i;
    }
    EXPECT_EQ(neighbour.back()->request("GET", "/ping")->status, 200);
    // Comes from a different loopback address, so it counts against its own allowance and not the
    // neighbour's.
    TlsTestClient phone(port(), 0, true, "127.0.0.2");
    auto manifest = phone.request("GET", "/manifest/phone", "", {bearer(key)});
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->status, 200);
    EXPECT_TRUE(json::parse(manifest->body).contains("songs"));
    EXPECT_EQ(phone.request("GET", "/ping")->status, 200);
}

// Idle connections of other programs behind the phone's own address (a NAT, its other apps)
// fill that address's places: each new connection takes the place of the one of them that
// waited longest, so the phone gets in at once.
TEST_F(LibraryServerRoutes, IdleConnectionsFromThePhonesAddressLockItNotOut) {
    std::string key = pair("phone");
    const uint32_t cap = options.limits.connectionsPerAddress;
    boost::asio::io_context io;
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> idle;
    for (uint32_t i = 0; i < cap; ++i) {
        auto socket = std::make_unique<boost::asio::ip::tcp::socket>(io);
        socket->open(boost::asio::ip::tcp::v4());
        socket->bind({boost::asio::ip::make_address("127.0.0.3"), 0});
        socket->connect({boost::asio::ip::make_address("127.0.0.1"), port()});
        idle.push_back(std::move(socket));
    }
    // Shorter than the handshake's own time limit, which would close them all in the end.
    const timeval wait{5, 0};
    std::vector<std::unique_ptr<TlsTestClient>> phones;
    for (uint32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A client that is not let in would throw while being made; this turns that into a plain
        // failure of the round.
        ASSERT_NO_THROW(
            phones.push_back(std::make_unique<TlsTestClient>(port(), 0, true, "127.0.0.3")));
        // Each phone connection stays open in the vector, so the second round starts again at a
        // full address and has to push out another idle connection, not the first phone.
        auto manifest = phones.back()->request("GET", "/manifest/phone", "", {bearer(key)});
        ASSERT_TRUE(manifest);
        EXPECT_EQ(manifest->status, 200);
        EXPECT_TRUE(json::parse(manifest->body).contains("songs"));
        // The idle connection accepted first of those left is the one that went.
        const int fd = idle[round]->native_handle();
        // With this limit on waiting, a connection that was left open makes recv return -1 after
        // five seconds instead of blocking the test.
        ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait), 0);
        char byte = 0;
        // recv returns 0 only when the other side has closed the connection in good order.
        EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "closed for the phone";
    }
}

// A phone that asks before it sends its edits is told to go on once its key and length pass,
// and is told the refusal at once otherwise: it never waits for an answer that does not come.
TEST_F(LibraryServerRoutes, AnUploadThatExpectsContinueIsAnsweredBeforeItsBody) {
    std::string key = pair("a");
    // Writes the head of a request and nothing after it, so the test decides whether and when a
    // body follows.
    const auto head = [](const std::string& key, uint64_t length,
                         const std::string& target = "/edits/a") {
        return "POST " + target + " HTTP/1.1\r\nHost: v\r\nAuthorization: Bearer " + key +
               "\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    };
    TlsTestClient client(port());
    // Two uploads over one connection, so the second shows that the interim answer and the body
    // left the stream at the start of the next request.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::string id = "e" + std::to_string(round);
        const json batch{{"edits",
                          {{{"id", id},
                            {"deviceId", "a"},
                            {"at", 1000 + round},
                            {"type", "createPlaylist"},
                            {"playlistId", "p" + id},
                            {"name", "Road"}}}}};
        const std::string body = batch.dump();
        client.sendRaw(head(key, body.size()));
        // If the server waited for the body without a word, this would end the read after five
        // seconds; otherwise both sides would wait for each other.
        boost::beast::get_lowest_layer(client.stream()).expires_after(std::chrono::seconds(5));
        auto interim = client.readResponse();
        ASSERT_TRUE(interim) << "nothing came before the body";
        EXPECT_EQ(interim->status, 100);
        client.sendRaw(body);
        auto answer = client.readResponse();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->body, R"({"done":[")" + id + R"("]})");
    }
    // The first is refused for its key. The second has a good key and a length one byte over the
    // limit for ordinary bodies, on a route that is not the upload of edits.
    const struct {
        std::string key;
        uint64_t length;
        std::string target;
        int status;
    } refusals[] = {
        {"not-a-key", 200, "/edits/a", 403},
        {key, options.limits.bodyBytes + 1, "/register", 413},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.status);
        TlsTestClient refused(port());
        refused.sendRaw(head(refusal.key, refusal.length, refusal.target));
        boost::beast::get_lowest_layer(refused.stream()).expires_after(std::chrono::seconds(5));
        auto answer = refused.readResponse();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, refusal.status);
        // The head announced a body that was never sent, so the connection is closed and not kept
        // for another request.
        EXPECT_TRUE(refused.serverClosed());
    }
}

TEST_F(LibraryServerRoutes, EditsForAnotherDeviceAreRefusedBeforeTheBody) {
    std::string key = pair("a");
    // Device "b" exists, so the refusal is about the key belonging to "a" and not about an unknown
    // device.
    pair("b");
    TlsTestClient client(port());
    // Announces 5,000,000 bytes and sends none. An answer can come only if the server decides from
    // the head alone.
    client.sendRaw("POST /edits/b HTTP/1.1\r\nHost: v\r\nAuthorization: Bearer " + key +
                   "\r\nContent-Length: 5000000\r\n\r\n");
    auto answer = client.readResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 403);
    EXPECT_TRUE(client.serverClosed());
}

// Runs the capture from before the session opens to after a good and an unreadable registration,
// so the paths that handle the secret, the link and the key are all under watch.
TEST_F(LibraryServerRoutes, NoLineOfAPairingHoldsItsSecrets) {
    LogCapture capture;
    auto ticket = server->openPairingAndWait("Phone");
    auto link = std::get<PairLink>(PairLink::decode(ticket->link));
    json body{{"secret", link.secret}, {"deviceId", "p1"}, {"deviceName", "x"}};
    std::string key = json::parse(send("POST", "/pair", body.dump())->body)["key"];
    send("POST", "/register", R"({"deviceId":"p1","deviceName":"x"})", {bearer(key)});
    // An unreadable body sent with a good key: a log line about the refusal must not carry the key
    // along.
    send("POST", "/register", "{", {bearer(key)});
    for (const std::string& line : capture.lines()) {
        for (const std::string& secret : {key, link.secret, ticket->link, "Bearer " + key}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

} // namespace
} // namespace vorrata
