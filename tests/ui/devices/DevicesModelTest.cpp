/*
 * Exercises the devices model in three parts: starting and retrying the LAN server, the pairing
 * session with its tickets and codes, and the device list with its stored settings. The server and
 * the account are fakes that record calls and can hold an answer back, while the database is a
 * real one in a temporary folder. A pairing test builds the model with makeRunning, lets the
 * session's loop go to sleep with beginAndSettle, and then moves it on one second at a time with
 * tick. Two clocks are involved, `nowMs` for times of day and ManualClock for sleeps, and tick
 * moves both together. Most checks read server.calls, which shows what was sent and in which
 * order.
 */
#include "ui/devices/DevicesModel.h"

#include "base/Log.h"
#include "base/UserDefaults.h"
#include "database/DesktopLibraryWriter.h"
#include "fakes/FakeLanServer.h"
#include "server/PairLink.h"
#include "server/ServerTLS.h"
#include "server/ServerTLSKeyStore.h"
#include "support/Latch.h"
#include "support/ManualClock.h"
#include "support/NoKeyringBus.h"
#include "support/Process.h"
#include "support/TestKeyring.h"
#include "DevicesTestSupport.h"
#include "ui/browse/KeyringNote.h"
#include "ui/browse/SidebarOrderStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;
using State = SidebarDeviceSource::ServerState;
using testing::ElementsAre;

using test::pump;
using test::pumpUntil;
using test::run;

// Stands in for the account that supplies a code for the ticket. With `hold` set the answer is
// whatever the latch is opened with, not `code`, so a test can decide when it arrives and what it
// is.
class FakeAccount final : public AccountPairing {
public:
    QCoro::Task<std::optional<std::string>> startPairing() override {
        // Counted before the wait, so a test can see that the request was made while the answer is
        // still held back.
        ++asks;
        if (hold) {
            auto waiting = latch.wait();
            co_return co_await std::move(waiting);
        }
        co_return code;
    }
    int asks = 0;
    bool hold = false;
    std::optional<std::string> code = "ACCT1";
    test::Latch<std::optional<std::string>> latch;
};

class Devices : public testing::Test {
protected:
    Devices()
        : mDatabase(mDir.filePath("vorrata.db").toStdString()), mWriter(mDatabase),
          mDefaults(mDir.filePath("defaults.json").toStdString()) {}

    // Ends the session first so that its loop asks for nothing more, then opens every latch a call
    // may be held at. The final pump lets those coroutines finish while the model and the fakes
    // they use still exist.
    ~Devices() override {
        if (model) {
            model->endPairing();
        }
        account.latch.open(std::nullopt);
        server.ticketLatch->open(0);
        server.startLatch->open(0);
        pump();
    }

    // Builds the model without starting a server. By default it uses the fixture's database; a
    // test may pass another path, or the name of a keyring service when the keyring itself takes
    // part.
    DevicesModel& make(std::string path = {}, QString keyringService = {}) {
        DevicesModel::Options options;
        options.keyringService = std::move(keyringService);
        options.library = std::make_shared<DatabaseOwner>(path.empty() ? mDatabase : path);
        options.now = [this] { return nowMs; };
        // Read again at each call, so a test can change `addresses` under a running model, as when
        // a computer changes networks.
        options.lanAddresses = [this] { return addresses; };
        if (serverPort) {
            options.serverPort = *serverPort;
        }
        model = std::make_unique<DevicesModel>(mDefaults, clock, options);
        return *model;
    }

    // A model whose server runs, with a ticket on the network by default.
    DevicesModel& makeRunning() {
        make();
        run(model->startServer(server));
        // The ticket lasts 300000 ms, five minutes from now, so the few ticks of an ordinary test
        // do not reach its end.
        server.nextTicket = PairingTicket{"vorrata://pair?v=2&s=SECRET1", nowMs + 300000, true};
        model->setAccount(&account);
        return *model;
    }

    // Starts the session and waits until its loop sleeps for the first time.
    void beginAndSettle() {
        model->beginPairing();
        // The clock may be advanced only once the loop is asleep. Advancing it earlier would pass
        // before the sleep began, and the following tick would wake nothing.
        ASSERT_TRUE(pumpUntil([&] { return sleepingForTick(); }));
    }

    // Looks for a one-second delay among all that are pending, because other waits, such as the
    // limit on the account's answer, can be on the clock as well.
    [[nodiscard]] bool sleepingForTick() const {
        for (const auto delay : clock.pendingDelays()) {
            if (delay == test::ManualClock::Duration(1s)) {
                return true;
            }
        }
        return false;
    }

    // A start that fails with `failure`, the page's own try, two presses of Try Again that
    // fail the same way and a third that starts the server, with what the panel says at each.
    void tryAgainTwiceThenStart(const std::function<std::exception_ptr()>& failure,
                                const char* said);

    void tick() {
        // The time of day moves before the sleepers wake, so the loop compares expiry times with
        // the new second. In the other order it would act on a time one second old.
        nowMs += 1000;
        clock.advance(1s);
        pump();
    }

    std::string sql(const std::string& query) { return test::sqlValue(mDatabase, query); }

    // Without a key the device is registered but not paired, which is what the access tests need.
    void addDevice(const std::string& id, const std::string& name, bool keyed) {
        mWriter.registerDevice(id, name, 1000);
        if (keyed) {
            (void)mWriter.storeDeviceKey(id, kAllKeyPermissions, 1000);
        }
    }

    // Members are destroyed from the last to the first: the model goes before the clock, the fakes
    // and the defaults it was built with, and the folder goes after all of them.
    QTemporaryDir mDir;
    std::string mDatabase;
    DesktopLibraryWriter mWriter;
    UserDefaults mDefaults;
    test::ManualClock clock;
    test::FakeLanServer server;
    FakeAccount account;
    int64_t nowMs = 1'700'000'000'000;
    std::vector<std::string> addresses{"192.0.2.10"};
    std::optional<uint16_t> serverPort; // the model's own default when absent
    std::unique_ptr<DevicesModel> model;
};

// Starts

struct StartCase {
    const char* name;
    // A function rather than a ready exception, so each test makes its own error when it runs.
    std::function<std::exception_ptr()> error;
    State state;
    // Whether retryServer makes a second start after this failure. This is not the same as the
    // panel offering Try Again, which it does for fewer causes.
    bool retried;
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

std::exception_ptr tls(std::exception_ptr cause) {
    return std::make_exception_ptr(LibraryServerError::tlsUnavailable(std::move(cause)));
}

// Nests the keyring's error inside the TLS error, the shape in which a start fails. The model has
// to look at the inner kind and status to tell a locked keyring from a missing one.
std::exception_ptr keyring(ServerTLSError::Kind kind, int32_t status = -25300) {
    return tls(std::make_exception_ptr(ServerTLSError(kind, status)));
}

class ServerStarts : public Devices, public testing::WithParamInterface<StartCase> {};

TEST_P(ServerStarts, FailureSetsTheStateAndDecidesTheRetry) {
    const auto& c = GetParam();
    make();
    const auto error = c.error();
    // Only one failure is queued, so the first start fails and a second one, if it is made,
    // succeeds.
    server.startErrors.push_back(error);
    // The caller gets the exception even though the model also keeps the state and the reason, so
    // both have to be checked.
    EXPECT_THROW(run(model->startServer(server)), LibraryServerError);
    EXPECT_EQ(model->serverState(), c.state);
    const std::string reason = "LAN sync server did not start: " + describeError(error);
    EXPECT_EQ(model->serverStartFailure(), reason);
    // The keyring has its own words; every other failure is shown as it was logged.
    const QString keyringWords = keyringNote(c.state);
    EXPECT_EQ(model->property("panelStatus").toString().toStdString(),
              keyringWords.isEmpty() ? reason : keyringWords.toStdString());
    // Try Again where a start may cure it: a taken port, a keyring that may be unlocked.
    EXPECT_EQ(model->property("canRetryServer").toBool(),
              c.retried && (c.state == State::NotRunningUnavailable ||
                            c.state == State::NotRunningKeyringLocked));

    // Goes further than the button: a corrupt key offers no Try Again, yet a direct retry starts
    // the server once more. After AlreadyRunning no second start is made, and both state and
    // reason stay.
    run(model->retryServer());
    EXPECT_EQ(server.callsStartingWith("start").size(), c.retried ? 2U : 1U);
    EXPECT_EQ(model->serverState(), c.retried ? State::Running : c.state);
    EXPECT_EQ(model->serverStartFailure(), c.retried ? "" : reason);
    EXPECT_FALSE(model->property("canRetryServer").toBool());
}

// The status decides before the kind does. KeyUnreadable and KeyNotSaved both end in NoKeyring
// when the status says there is none, KeyUnreadable with a locked status ends in KeyringLocked,
// and with the default status the three kinds share one state.
INSTANTIATE_TEST_SUITE_P(
    Causes, ServerStarts,
    testing::Values(
        StartCase{"KeyUnreadable", [] { return keyring(ServerTLSError::Kind::KeyUnreadable); },
                  State::NotRunningKeychain, true},
        StartCase{"KeyNotSaved", [] { return keyring(ServerTLSError::Kind::KeyNotSaved); },
                  State::NotRunningKeychain, true},
        StartCase{"KeyCorrupt", [] { return keyring(ServerTLSError::Kind::KeyCorrupt); },
                  State::NotRunningKeychain, true},
        StartCase{
            "NoKeyringToRead",
            [] { return keyring(ServerTLSError::Kind::KeyUnreadable, KeyStoreStatus::kNoKeyring); },
            State::NotRunningNoKeyring, true},
        StartCase{
            "NoKeyringToSave",
            [] { return keyring(ServerTLSError::Kind::KeyNotSaved, KeyStoreStatus::kNoKeyring); },
            State::NotRunningNoKeyring, true},
        StartCase{
            "KeyringLocked",
            [] { return keyring(ServerTLSError::Kind::KeyUnreadable, KeyStoreStatus::kLocked); },
            State::NotRunningKeyringLocked, true},
        StartCase{"OtherTls",
                  [] { return tls(std::make_exception_ptr(std::runtime_error("no cert"))); },
                  State::NotRunningUnavailable, true},
        StartCase{"Bind",
                  [] {
                      return std::make_exception_ptr(
                          LibraryServerError::bindFailed(8384, "Address in use"));
                  },
                  State::NotRunningUnavailable, true},
        StartCase{"AlreadyRunning",
                  [] { return std::make_exception_ptr(LibraryServerError::alreadyRunning()); },
                  State::NotRunningUnavailable, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Devices, RetryRunsOnceAndOnlyForAStoppedServer) {
    make();
    server.startErrors.push_back(keyring(ServerTLSError::Kind::KeyUnreadable));
    EXPECT_THROW(run(model->startServer(server)), LibraryServerError);

    // Two retries in one turn of the event loop: the second sees the first's start.
    server.holdStart = true;
    auto first = model->retryServer();
    auto second = model->retryServer();
    EXPECT_EQ(model->serverState(), State::Starting);
    server.startLatch->open(0);
    run(std::move(first));
    run(std::move(second));
    // The failed start and one retry. A third entry would mean that the second call had started
    // the server again.
    EXPECT_EQ(server.callsStartingWith("start").size(), 2U);
    EXPECT_EQ(model->serverState(), State::Running);

    // Running: nothing more.
    run(model->retryServer());
    EXPECT_EQ(server.callsStartingWith("start").size(), 2U);
}

TEST_F(Devices, AFailedRetryLogsOneLineAndKeepsTheState) {
    make();
    server.startErrors.push_back(keyring(ServerTLSError::Kind::KeyCorrupt));
    // A second failure, meant for the retry. The retry swallows it: run() below throws nothing,
    // and the log line is the sign that it failed.
    server.startErrors.push_back(keyring(ServerTLSError::Kind::KeyCorrupt));
    EXPECT_THROW(run(model->startServer(server)), LibraryServerError);
    // Begins after the first start, whose own failure is therefore not among the captured lines.
    LogCapture log;
    run(model->retryServer());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1U);
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(lines[0].rfind("[DevicesModel] LAN sync server retry did not start: ", 0), 0U);
    EXPECT_EQ(model->serverState(), State::NotRunningKeychain);
}

// A server the keyring kept from starting (locked, or silent) starts by itself once the
// keyring can be read: no restart, no press.
TEST_F(Devices, AServerTheKeyringKeptOffStartsOnceTheKeyringOpens) {
    if (test::rerunOnABusOfItsOwn()) {
        return;
    }
    test::TestKeyring daemon;
    const struct {
        const char* name;
        int32_t status;
        State state;
    } cases[] = {
        {"locked", KeyStoreStatus::kLocked, State::NotRunningKeyringLocked},
        {"silent", -2070, State::NotRunningKeychain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Locked again in each round, since the round before ended with an open keyring. The model
        // must be built against a closed one for the unlock to be a change.
        ASSERT_TRUE(daemon.lock());
        make({}, QStringLiteral("co.vorrata.test.server-tls"));
        // The fake server is shared by the rounds, so its calls are cleared to let each round
        // count its own two starts.
        server.calls.clear();
        server.startErrors.push_back(keyring(ServerTLSError::Kind::KeyUnreadable, c.status));
        EXPECT_THROW(run(model->startServer(server)), LibraryServerError);
        EXPECT_EQ(model->serverState(), c.state);
        ASSERT_TRUE(daemon.unlock());
        // Nothing here calls retryServer or tryServerAgain. The second start has to come from the
        // model's own watch on the keyring.
        ASSERT_TRUE(pumpUntil([&] { return model->serverState() == State::Running; }));
        EXPECT_EQ(server.callsStartingWith("start").size(), 2U);
        // The old model goes before the next round locks the keyring, so that it cannot react to
        // the change or start the shared server.
        model.reset();
    }
}

// A keyring that reads but refuses the key the server must write (no keyring for new items
// yet, and its prompt dismissed) is asked once more, then left alone: not asked again and again,
// each ask raising another prompt. A keyring made for new items then starts the server.
TEST_F(Devices, AKeyringThatRefusesTheKeyIsAskedOnceMoreThenOnlyAfterAChange) {
    if (test::rerunOnABusOfItsOwn()) {
        return;
    }
    test::TestKeyring daemon;
    make({}, QStringLiteral("co.vorrata.test.server-tls"));
    server.calls.clear();
    // Far more failures than the model should use. If they ran out, a start would succeed, and a
    // model that kept on asking would show up as Running.
    for (int i = 0; i < 50; ++i) {
        server.startErrors.push_back(keyring(ServerTLSError::Kind::KeyNotSaved, -2070));
    }
    EXPECT_THROW(run(model->startServer(server)), LibraryServerError);
    EXPECT_EQ(model->serverState(), State::NotRunningKeychain);
    ASSERT_TRUE(pumpUntil([&] { return server.callsStartingWith("start").size() >= 2; }));
    // Each ask fails at once here: a second of asking over and over would use up every failure.
    QElapsedTimer quiet;
    quiet.start();
    // Used as a plain wait of one second that keeps the event loop turning. The result does not
    // matter; the counts below do.
    pumpUntil([&] { return quiet.elapsed() > 1000; });
    EXPECT_EQ(server.callsStartingWith("start").size(), 2U);
    EXPECT_EQ(model->serverState(), State::NotRunningKeychain);

    // The failures left over have to go first, or the start that follows the new keyring would
    // take the next one and fail.
    server.startErrors.clear();
    ASSERT_FALSE(daemon.makeDefaultKeyring(QStringLiteral("Second")).isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return model->serverState() == State::Running; }));
    // The first start, the one repeat, and the start after the new keyring appeared.
    EXPECT_EQ(server.callsStartingWith("start").size(), 3U);
}

// What the panel says round its Try Again, for a taken port and a locked keyring: what it said
// above the button stays while a press's start runs, and below it only the person's presses
// that failed are counted, not the page's own try; a start that works takes both away.
TEST_F(Devices, TryAgainCountsItsFailedPressesUnderAReasonThatStays) {
    const struct {
        const char* name;
        std::function<std::exception_ptr()> failure;
        const char* said; // how the status line begins
    } causes[] = {
        {"a taken port",
         [] {
             return std::make_exception_ptr(LibraryServerError::bindFailed(8384, "Address in use"));
         },
         "LAN sync server did not start: "},
        {"a locked keyring",
         [] { return keyring(ServerTLSError::Kind::KeyUnreadable, KeyStoreStatus::kLocked); }, ""},
    };
    for (const auto& cause : causes) {
        // Names the cause in any failure message, including those raised inside the shared helper.
        SCOPED_TRACE(cause.name);
        tryAgainTwiceThenStart(cause.failure, cause.said);
    }
}

void Devices::tryAgainTwiceThenStart(const std::function<std::exception_ptr()>& failure,
                                     const char* said) {
    make();
    server.calls.clear();
    server.holdStart = false;
    // Four failures for four starts: the first one, the page's own try and two presses. The third
    // press finds none left.
    for (int i = 0; i < 4; ++i) {
        server.startErrors.push_back(failure());
    }
    EXPECT_THROW(run(model->startServer(server)), LibraryServerError);
    // Kept as the text every later step is compared with, since the reason must not change or
    // vanish while a press is being tried.
    const QString reason = model->property("panelStatus").toString();
    ASSERT_FALSE(reason.isEmpty());
    ASSERT_TRUE(reason.startsWith(QString::fromLatin1(said))) << reason.toStdString();
    ASSERT_TRUE(model->property("canRetryServer").toBool());
    const auto note = [&] { return model->property("retryNote").toString().toStdString(); };
    run(model->retryServer()); // the page's own try as it opens
    EXPECT_EQ(note(), "");

    // From here on a start stays under way until its latch opens, which makes the Starting state
    // visible to the checks.
    server.holdStart = true;
    for (const char* after : {"Tried again 1 time, without success.",
                              "Tried again 2 times, without success."}) {
        SCOPED_TRACE(after);
        const std::string before = note();
        // A new latch for each press, because the one before has been opened already and would let
        // the start run straight through.
        server.startLatch = std::make_shared<test::Latch<int>>();
        model->tryServerAgain();
        ASSERT_EQ(model->serverState(), State::Starting);
        EXPECT_EQ(model->property("serverRetryText").toString(), QStringLiteral("Starting…"));
        EXPECT_EQ(model->property("panelStatus").toString(), reason);
        EXPECT_EQ(note(), before) << "a press counted before its start failed";
        server.startLatch->open(0);
        // The button comes back only after the start has failed. Reading the note any earlier
        // would show the count from before this press.
        ASSERT_TRUE(pumpUntil([&] { return model->property("canRetryServer").toBool(); }));
        EXPECT_EQ(model->property("panelStatus").toString(), reason);
        EXPECT_EQ(note(), after);
    }

    server.holdStart = false;
    server.startErrors.clear();
    model->tryServerAgain();
    ASSERT_TRUE(pumpUntil([&] { return model->serverState() == State::Running; }));
    EXPECT_EQ(model->property("panelStatus").toString(), QString());
    EXPECT_EQ(note(), "");
    model->endPairing();
    model.reset();
}

TEST_F(Devices, TheServerStartsOnTheGivenPort) {
    // Another copy of the program (a screenshot beside the app) asks for any free port.
    serverPort = 0;
    make();
    run(model->startServer(server));
    // The 0 must reach the server as it is. Taken for "no port given", it would have become the
    // default 8384 that the pairing tests see.
    EXPECT_THAT(server.calls, ElementsAre("start:0"));
    EXPECT_EQ(model->serverState(), State::Running);
}

TEST_F(Devices, NotRunningDropsTheShownTicket) {
    makeRunning();
    beginAndSettle();
    ASSERT_TRUE(model->pairing());
    model->markServerNotRunning(false);
    EXPECT_FALSE(model->pairing());
    EXPECT_EQ(model->serverState(), State::NotRunningUnavailable);
    // Counts the calls after the drop, so the tick below proves that the session no longer asks
    // the stopped server for a status or a ticket.
    const auto calls = server.calls.size();
    tick();
    EXPECT_EQ(server.calls.size(), calls);
}

// Pairing

TEST_F(Devices, ClosingWhileTheCodeIsAwaitedSendsOnlyTheClose) {
    makeRunning();
    account.hold = true;
    model->beginPairing();
    // The session is now waiting inside the account's answer, so the close below comes before any
    // ticket was asked for.
    ASSERT_TRUE(pumpUntil([&] { return account.asks == 1; }));
    model->endPairing();
    account.latch.open("LATE");
    pump();
    // The late code must not lead to an open request. One sent after the close would leave a
    // ticket open on the server with no panel showing it.
    EXPECT_THAT(server.calls, ElementsAre("start:8384", "close"));
    EXPECT_FALSE(model->pairing());
}

TEST_F(Devices, ATicketArrivingAfterTheCloseIsDropped) {
    makeRunning();
    server.holdTickets = true;
    model->beginPairing();
    // The open request has reached the server but its ticket is held back, the moment at which
    // closing is hardest to get right.
    ASSERT_TRUE(pumpUntil([&] { return !server.callsStartingWith("open").empty(); }));
    model->endPairing();
    server.ticketLatch->open(0);
    pump();
    EXPECT_THAT(server.calls, ElementsAre("start:8384", "open::ACCT1", "close"));
    EXPECT_FALSE(model->pairing());
    // The dropped ticket is not treated as a failure: the panel was closed, so there is nothing to
    // call unavailable.
    EXPECT_FALSE(model->pairingUnavailable());
}

TEST_F(Devices, AnUnusedAccountCodeIsReusedWithinThirtySeconds) {
    makeRunning();
    // Two requests come back without a ticket. After these the server hands out nextTicket again.
    server.tickets = {std::nullopt, std::nullopt};
    beginAndSettle();
    EXPECT_TRUE(model->pairingUnavailable());
    tick();
    // Two requests one second apart share a code, since the first never went into a ticket. Asking
    // the account again would throw away a code that still works.
    EXPECT_EQ(account.asks, 1);
    EXPECT_THAT(server.callsStartingWith("open"), ElementsAre("open::ACCT1", "open::ACCT1"));
    // The third request gets a ticket: the code went into it, so the next one asks afresh.
    tick();
    EXPECT_THAT(server.callsStartingWith("open"),
                ElementsAre("open::ACCT1", "open::ACCT1", "open::ACCT1"));
    ASSERT_TRUE(model->pairing());
    EXPECT_FALSE(model->pairingUnavailable());
    // Moves past the ticket's 300000 ms, so the next tick finds it expired and has to open another
    // one with a fresh code.
    nowMs += 400000;
    account.code = "ACCT2";
    tick();
    EXPECT_EQ(account.asks, 2);
    EXPECT_EQ(server.callsStartingWith("open").back(), "open::ACCT2");
}

TEST_F(Devices, ASlowAccountDelaysTheTicketFiveSecondsAtMost) {
    makeRunning();
    account.hold = true;
    model->beginPairing();
    ASSERT_TRUE(pumpUntil([&] { return account.asks == 1; }));
    // Only the sleeping clock moves here, since the limit is a timer. One millisecond short of
    // five seconds nothing may be sent yet.
    clock.advance(4999ms);
    pump();
    EXPECT_TRUE(server.callsStartingWith("open").empty());
    clock.advance(1ms);
    pump();
    // The dash stands where the code would be: the ticket is asked for without one, and pairing
    // goes ahead over the local network.
    EXPECT_THAT(server.callsStartingWith("open"), ElementsAre("open::-"));
    EXPECT_TRUE(model->pairing());
}

struct StatusRun {
    const char* name;
    std::vector<PairingStatus::Kind> statuses;
    // Open requests in all, with the one that began the session included. A value of 1 means the
    // ticket was kept.
    size_t opens;
};

void PrintTo(const StatusRun& r, std::ostream* out) {
    *out << r.name;
}

class PairingStatuses : public Devices, public testing::WithParamInterface<StatusRun> {};

TEST_P(PairingStatuses, ReplaceTheTicketOnlyWhenGone) {
    makeRunning();
    for (const auto kind : GetParam().statuses) {
        server.statuses.push_back(PairingStatus{kind, 0, {}});
    }
    beginAndSettle();
    // The loop asks for the status once a second, so one tick uses up one queued status.
    for (size_t i = 0; i < GetParam().statuses.size(); ++i) {
        tick();
    }
    EXPECT_EQ(server.callsStartingWith("open").size(), GetParam().opens);
}

// A single None may be a slip and is let pass; two in a row count as gone, so TwoNones opens a
// second ticket. An Open between them starts the count again, and OpenBetween stays at one.
// Expired leaves no doubt and is replaced on the first report.
INSTANTIATE_TEST_SUITE_P(
    Runs, PairingStatuses,
    testing::Values(
        StatusRun{"OneNone", {PairingStatus::Kind::None}, 1},
        StatusRun{"TwoNones", {PairingStatus::Kind::None, PairingStatus::Kind::None}, 2},
        StatusRun{"OpenBetween",
                  {PairingStatus::Kind::None, PairingStatus::Kind::Open, PairingStatus::Kind::None},
                  1},
        StatusRun{"Expired", {PairingStatus::Kind::Expired}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Devices, AnOfflineTicketIsReplacedOnceAnAddressAppears) {
    makeRunning();
    addresses.clear();
    server.nextTicket->onNetwork = false;
    beginAndSettle();
    ASSERT_TRUE(model->pairing());
    // Off the network the session still has a ticket, but there is no code to show, as a phone
    // could not reach any address in it.
    EXPECT_FALSE(model->pairing()->qrImage);
    // A tick without an address must not ask again, or the server would be asked for a new ticket
    // every second while the computer is offline.
    tick();
    EXPECT_EQ(server.callsStartingWith("open").size(), 1U);
    addresses = {"192.0.2.10"};
    server.nextTicket->onNetwork = true;
    tick();
    EXPECT_EQ(server.callsStartingWith("open").size(), 2U);
    ASSERT_TRUE(model->pairing());
    EXPECT_TRUE(model->pairing()->qrImage);
}

// The shown code follows the machine's addresses for as long as its ticket lives: one that
// names an address the machine no longer has is drawn again, with the same secret and end, for
// the addresses there are; with none left the panel is off the network, and the code comes
// back for the same ticket. The server is never asked for another ticket.
TEST_F(Devices, ACodeWhoseAddressIsGoneIsDrawnAgainForTheSameTicket) {
    makeRunning();
    // A full link rather than the short text of makeRunning, because the model must be able to
    // read the link in order to write it again with other hosts.
    const PairLink made{"SID",
                        "Studio",
                        {"192.0.2.10", "192.0.2.11"},
                        8384,
                        std::string(43, 'f'),
                        std::string(43, 's'),
                        "ACCT1"};
    server.nextTicket->link = made.encode();
    addresses = {"192.0.2.10", "192.0.2.11"};
    beginAndSettle();
    ASSERT_TRUE(model->pairing());
    // The end and the generation are kept for comparison: a redrawn code must be the same ticket,
    // with neither its lifetime extended nor its generation raised.
    const int64_t expiresAt = model->pairing()->expiresAt;
    const int generation = model->pairingGeneration();
    // The steps build on each other, each starting from the hosts the one before left in the link.
    // Their order is part of the test.
    struct Step {
        const char* name;
        std::vector<std::string> addresses;
        bool redrawn;
        std::vector<std::string> hosts; // empty: off the network
    } steps[] = {
        {"both still there, in another order",
         {"192.0.2.11", "192.0.2.10"},
         false,
         {"192.0.2.10", "192.0.2.11"}},
        {"one gone", {"192.0.2.10"}, true, {"192.0.2.10"}},
        {"a new one beside the one named", {"198.51.100.1", "192.0.2.10"}, false, {"192.0.2.10"}},
        {"moved", {"198.51.100.7"}, true, {"198.51.100.7"}},
        {"none left", {}, true, {}},
        {"still none", {}, false, {}},
        {"five come back: the link names four",
         {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"},
         true,
         {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int picture = model->pairingPicture();
        addresses = step.addresses;
        model->addressesChanged();
        // A redraw happens only when a named address is gone. A new address beside one that is
        // still valid changes nothing, so a phone that is just scanning does not lose its picture.
        EXPECT_EQ(model->pairingPicture() != picture, step.redrawn);
        ASSERT_TRUE(model->pairing());
        const PairingDisplay& shown = *model->pairing();
        EXPECT_EQ(shown.onNetwork, !step.hosts.empty());
        EXPECT_EQ(shown.qrImage.has_value(), !step.hosts.empty());
        // Starts from the original link and changes the hosts alone, so the comparison also proves
        // that the name, port, secret and code were carried over.
        PairLink expected = made;
        if (!step.hosts.empty()) {
            expected.hosts = step.hosts;
            EXPECT_EQ(shown.link, expected.encode());
        }
        EXPECT_EQ(shown.expiresAt, expiresAt);
    }
    EXPECT_EQ(model->pairingGeneration(), generation);

    // Back on a network between two changes heard, the loop's next second draws it again.
    addresses.clear();
    model->addressesChanged();
    ASSERT_FALSE(model->pairing()->onNetwork);
    addresses = {"203.0.113.4"};
    // addressesChanged is not called for this address. The loop has to find it by itself when it
    // wakes.
    tick();
    ASSERT_TRUE(model->pairing()->onNetwork);
    PairLink expected = made;
    expected.hosts = {"203.0.113.4"};
    EXPECT_EQ(model->pairing()->link, expected.encode());
    EXPECT_EQ(server.callsStartingWith("open").size(), 1U) << "the same ticket throughout";
}

// A ticket made off the network names no address to draw again: once one is heard of, a new
// ticket is asked for at once rather than at the loop's next second.
TEST_F(Devices, AnOfflineTicketIsReplacedAsSoonAsAnAddressIsHeardOf) {
    makeRunning();
    addresses.clear();
    server.nextTicket->onNetwork = false;
    beginAndSettle();
    ASSERT_FALSE(model->pairing()->onNetwork);
    model->addressesChanged();
    EXPECT_EQ(server.callsStartingWith("open").size(), 1U) << "nothing to do without an address";
    addresses = {"192.0.2.10"};
    server.nextTicket->onNetwork = true;
    // No tick follows, so the second open can only come from this call and not from the loop's
    // next second.
    model->addressesChanged();
    ASSERT_TRUE(pumpUntil([&] { return server.callsStartingWith("open").size() == 2U; }));
    ASSERT_TRUE(pumpUntil([&] { return model->pairing() && model->pairing()->qrImage; }));
}

TEST_F(Devices, AnExpiredTicketIsReplacedWithoutAskingTheServer) {
    makeRunning();
    // Ends between two ticks. After the first, at 1000 ms, the ticket is still good and its status
    // is asked; after the second, at 2000 ms, it is past 1500 and is replaced by the model's own
    // reckoning. That is why there is one status call and not two.
    server.nextTicket->expiresAt = nowMs + 1500;
    beginAndSettle();
    tick();
    EXPECT_EQ(server.callsStartingWith("open").size(), 1U);
    tick();
    EXPECT_EQ(server.callsStartingWith("open").size(), 2U);
    EXPECT_EQ(server.callsStartingWith("status").size(), 1U);
}

TEST_F(Devices, APairedPhoneIsNamedOnceAndTheLinkIsNeverLogged) {
    // Set up before the model, so that the lines of the server start and the ticket request are
    // searched as well.
    LogCapture log;
    makeRunning();
    // The server goes on reporting the same phone each second. The signal must come for the first
    // report alone, or the page would announce the phone again and again.
    for (int i = 0; i < 3; ++i) {
        server.statuses.push_back(PairingStatus{PairingStatus::Kind::Paired, 0, "PHONE-1"});
    }
    QSignalSpy named(model.get(), &DevicesModel::justPairedDeviceIdChanged);
    beginAndSettle();
    const int before = named.count(); // the session's start clears it
    tick();
    tick();
    tick();
    EXPECT_EQ(model->justPairedDeviceId(), "PHONE-1");
    EXPECT_EQ(named.count() - before, 1);
    EXPECT_TRUE(model->pairing());
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("SECRET1"), std::string::npos) << line;
        EXPECT_EQ(line.find("ACCT1"), std::string::npos) << line;
    }
}

TEST_F(Devices, ServerCallsRunInTheOrderQueued) {
    makeRunning();
    server.holdTickets = true;
    model->beginPairing();
    ASSERT_TRUE(pumpUntil([&] { return !server.callsStartingWith("open").empty(); }));
    // Both calls are made while the open request is still held. They must wait behind it, since a
    // close that overtook it would leave the new ticket open.
    model->setPairingName("Ana's Phone");
    model->endPairing();
    server.ticketLatch->open(0);
    pump();
    EXPECT_THAT(server.calls,
                ElementsAre("start:8384", "open::ACCT1", "name:Ana's Phone", "close"));
    EXPECT_EQ(model->pairingName(), "Ana's Phone");
}

TEST_F(Devices, WithoutAServerNothingIsQueued) {
    make();
    model->setAccount(&account);
    model->setPairingName("Kim");
    // The loop sleeps and wakes even without a server, so the tick gives it a real chance to send
    // something.
    beginAndSettle();
    tick();
    EXPECT_TRUE(server.calls.empty());
    EXPECT_FALSE(model->pairing());
    EXPECT_FALSE(model->pairingUnavailable());
    // The session's start emptied the name.
    EXPECT_EQ(model->pairingName(), "");
}

// The device list and its settings

TEST_F(Devices, WithoutADatabaseNothingIsReadOrWritten) {
    // A folder that cannot be made: a file stands in its place.
    QFile blocker(mDir.filePath("blocker"));
    // Creates the file, which makes every path below it impossible to open, whoever runs the test.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    make(mDir.filePath("blocker/vorrata.db").toStdString());
    run(model->refresh());
    EXPECT_TRUE(model->readDevices().empty());
    // No value rather than default settings, so a caller can tell "could not be read" from
    // "nothing chosen".
    EXPECT_FALSE(run(model->loadSettings("A")));
    LibraryEdit::SetWholeLibrary whole;
    whole.device = "A";
    EXPECT_FALSE(run(model->saveSettings({LibraryEdit::Change{whole}})));
}

// A library that could not be opened is tried again by the next read or write: once it opens,
// its phones are listed and their choices stored.
TEST_F(Devices, ALibraryThatOpensLaterIsReadAndWrittenFromThen) {
    QFile blocker(mDir.filePath("later"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::string path = mDir.filePath("later/vorrata.db").toStdString();
    make(path);
    run(model->refresh());
    EXPECT_TRUE(model->readDevices().empty());

    ASSERT_TRUE(blocker.remove());
    ASSERT_TRUE(QDir(mDir.path()).mkdir(QStringLiteral("later")));
    // Creates the database at the path the model failed to open, and closes it again at the end of
    // the statement. The model itself is not rebuilt or told.
    DesktopLibraryWriter(path).registerDevice("A", "Alpha", 1000);
    run(model->refresh());
    ASSERT_EQ(model->readDevices().size(), 1U);
    EXPECT_TRUE(run(model->loadSettings("A")));
    LibraryEdit::SetWholeLibrary whole;
    whole.device = "A";
    EXPECT_TRUE(run(model->saveSettings({LibraryEdit::Change{whole}})));
}

TEST_F(Devices, AccessTellsKeyedFromNotPaired) {
    addDevice("A", "Alpha", true);
    addDevice("B", "Beta", false);
    make();
    run(model->refresh());
    ASSERT_EQ(model->readDevices().size(), 2U);
    EXPECT_TRUE(model->deviceAccess().at("A").isKeyed());
    EXPECT_FALSE(model->deviceAccess().at("B").isKeyed());

    // Each change writes the whole list of permissions that remain. Taking away edits leaves
    // "sync,choose"; then taking away choose and giving edits back leaves "sync,edits". Sync stays
    // throughout.
    run(model->setCanEdit("A", false));
    EXPECT_EQ(sql("SELECT permissions FROM device_keys WHERE device_id = 'A'"), "sync,choose");
    run(model->setCanChoose("A", false));
    run(model->setCanEdit("A", true));
    EXPECT_EQ(sql("SELECT permissions FROM device_keys WHERE device_id = 'A'"), "sync,edits");
    EXPECT_EQ(model->deviceAccess().at("A").permissions(),
              (KeyPermissions{KeyPermission::Sync, KeyPermission::Edits}));
    // Not paired: nothing to write.
    run(model->setCanEdit("B", true));
    // A permission given to an unpaired device must not create a key row, as the device would then
    // look paired without having a key.
    EXPECT_EQ(sql("SELECT count(*) FROM device_keys WHERE device_id = 'B'"), "0");
}

TEST_F(Devices, MovesKeepEveryListedDevice) {
    addDevice("A", "Alpha", true);
    addDevice("B", "Beta", true);
    addDevice("C", "Gamma", true);
    make();
    run(model->refresh());
    // The saved order names every listed device and not just the one that moved, so A and B keep
    // their places behind C. An id that is not in the list changes nothing.
    model->moveDevice("C", 0);
    EXPECT_THAT(model->order()->savedOrder(), ElementsAre("C", "A", "B"));
    model->moveDevice("Z", 0);
    EXPECT_THAT(model->order()->savedOrder(), ElementsAre("C", "A", "B"));
    EXPECT_THAT(mDefaults.stringArray(SidebarOrderStore::kDeviceKey), ElementsAre("C", "A", "B"));
}

TEST_F(Devices, ARegistrationNamesOnlyANewDevice) {
    addDevice("A", "Alpha", true);
    make();
    run(model->refresh());
    run(model->registered("A"));
    EXPECT_FALSE(model->justPairedDeviceId());
    addDevice("B", "Beta", true);
    // B was added after the last refresh, so this call also has to read the list again. A was
    // listed already, and registering it again names nobody.
    run(model->registered("B"));
    EXPECT_EQ(model->justPairedDeviceId(), "B");
    EXPECT_EQ(model->readDevices().size(), 2U);
}

TEST_F(Devices, RenamesAreTrimmedAndBlankOnesWriteNothing) {
    addDevice("A", "Alpha", true);
    make();
    // No server runs yet, so the rename goes straight to the database, and a blank name leaves the
    // old one in place.
    run(model->renameDevice("A", "  \n "));
    EXPECT_EQ(sql("SELECT name FROM devices WHERE id = 'A'"), "Alpha");
    run(model->renameDevice("A", "  Kim's Phone\n"));
    EXPECT_EQ(sql("SELECT name FROM devices WHERE id = 'A'"), "Kim's Phone");
    EXPECT_EQ(model->readDevices().at(0).name, "Kim's Phone");

    // With a running server the server renames it.
    run(model->startServer(server));
    // The trimming happens before the name is handed over, so the server gets "Lee" without the
    // spaces.
    run(model->renameDevice("A", " Lee "));
    EXPECT_THAT(server.callsStartingWith("rename"), ElementsAre("rename:A:Lee"));
}

TEST_F(Devices, SavesApplyInCallOrderStampedByThisComputer) {
    addDevice("A", "Alpha", true);
    make();
    int applied = 0;
    model->onEditsApplied = [&] { ++applied; };
    LibraryEdit::SetWholeLibrary off;
    off.device = "A";
    LibraryEdit::SetConversion original;
    original.device = "A";
    original.bitrate = 256;
    LibraryEdit::SetConversion conversion;
    conversion.device = "A";
    conversion.convertLossless = true;
    conversion.bitrate = 320;

    // Neither save is waited for before the next is made, so their order has to come from the
    // model and not from the test.
    auto first = model->saveSettings({LibraryEdit::Change{off}, LibraryEdit::Change{original}});
    nowMs += 5;
    auto second = model->saveSettings({LibraryEdit::Change{conversion}});
    EXPECT_TRUE(run(std::move(first)));
    EXPECT_TRUE(run(std::move(second)));
    // One notice per save and not per edit: three edits were written, two of them in the first
    // save.
    EXPECT_EQ(applied, 2);
    // Edits of one save are stamped a millisecond apart so that their order survives: 0 and 1,
    // then 5 for the second save. The time is taken when saveSettings is called, as nowMs had
    // already moved on before either save was run to its end.
    EXPECT_EQ(sql("SELECT group_concat(at - 1700000000000, ',') FROM (SELECT at FROM "
                  "library_edits ORDER BY rowid)"),
              "0,1,5");
    EXPECT_EQ(sql("SELECT count(*) FROM library_edits WHERE deviceId = 'mac'"), "3");
    const std::regex lowerUuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    for (const auto& id : {"0", "1", "2"}) {
        const auto text = sql(std::string("SELECT id FROM library_edits ORDER BY rowid LIMIT 1 "
                                          "OFFSET ") +
                              id);
        EXPECT_TRUE(std::regex_match(text, lowerUuid)) << text;
    }
    const auto settings = run(model->loadSettings("A"));
    ASSERT_TRUE(settings);
    // Shows that the later save won. In the other order the settings would have ended with the
    // first save's 256.
    EXPECT_EQ(settings->conversion, (ConversionConfig{true, 320}));

    // An empty save succeeds without writing, so it gives no notice either.
    EXPECT_TRUE(run(model->saveSettings({})));
    EXPECT_EQ(applied, 2);
}

} // namespace
} // namespace vorrata
