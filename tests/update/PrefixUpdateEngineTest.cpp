/*
 * Runs the update engine from feed to relaunch against a fake HTTP server and a temporary prefix.
 * The fixture publishes a feed with one release, and a recording driver turns the engine's
 * callbacks into lines of text while answering its questions. A run starts the engine, asks for a
 * check and then turns the Qt event loop until the driver hears the dismissal. The tests compare
 * those lines, the addresses requested from the server and the state of the prefix.
 */
#include "update/PrefixUpdateEngine.h"

#include "ReleaseFixture.h"
#include "fakes/FakeHttpServer.h"
#include "support/FileBytes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace vorrata {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Records every callback as a line and answers the questions as told.
class RecordingDriver final : public UpdateUserDriver {
public:
    std::vector<std::string> events;
    // Used only for the question in showUpdateFound; the later question about relaunching is
    // always answered with install.
    UpdateChoice answer = UpdateChoice::install;

    std::set<std::string> allowedChannels() const override { return {"beta"}; }
    void showUserInitiatedUpdateCheck() override { events.push_back("checking"); }
    // The line is recorded before replying, so whatever the engine reports from inside the reply
    // lands after it. The acknowledged callbacks below keep the same order.
    void showUpdateFound(const UpdateItem& item, Reply reply) override {
        events.push_back("found " + item.displayVersion);
        reply(answer);
    }
    void showUpdateNotFound(Acknowledgement ack) override {
        events.push_back("not found");
        ack();
    }
    void showUpdaterError(const std::string& message, Acknowledgement ack) override {
        events.push_back("error " + message);
        ack();
    }
    void showDownloadInitiated() override { events.push_back("download"); }
    void showDownloadDidReceiveExpectedContentLength(uint64_t length) override {
        events.push_back("length " + std::to_string(length));
    }
    // Adds up without recording a line, because the number of chunks depends on how the network
    // splits the body.
    void showDownloadDidReceiveDataOfLength(uint64_t length) override { received += length; }
    // Writes the total as one line before the stage itself: chunks of 600 and 400 bytes give
    // "received 1000".
    void showDownloadDidStartExtractingUpdate() override {
        events.push_back("received " + std::to_string(received));
        events.push_back("extracting");
    }
    void showInstallingUpdate() override { events.push_back("installing"); }
    void showReadyToInstallAndRelaunch(Reply reply) override {
        events.push_back("ready");
        reply(UpdateChoice::install);
    }
    void showUpdateInstalledAndRelaunched(Acknowledgement ack) override {
        events.push_back("installed");
        ack();
    }
    void dismissUpdateInstallation() override { events.push_back("dismissed"); }

private:
    // Never reset, so a driver's total is right for one download only; userRun makes a new driver
    // each time.
    uint64_t received = 0;
};

// Turns the event loop until done() holds, and returns false after 30 seconds. The condition is
// tested first, so one that already holds returns at once.
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30000) {
            return false;
        }
        // Network replies and timers in this thread advance only while events are processed; a
        // plain sleep here would wait for nothing. The 10 ms limit lets the condition be tested
        // often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class PrefixUpdateEngineTest : public testing::Test {
public: // the cases' lambdas reshape the fixture
    // Declaration order matters here: root reads dir, and key and archiveFile read root.
    QTemporaryDir dir;
    fs::path root{dir.path().toStdString()};
    test::FakeHttpServer server;
    test::SigningKey key = test::SigningKey::make(root, "release");
    UpdateSettings settings;
    RunningBuild build;
    fs::path archiveFile = root / "0.2.0.tar.gz";
    QByteArray archive;
    std::string signature;

    void SetUp() override {
        settings.prefix = root / "opt";
        settings.feed = server.url("/feed.json");
        settings.publicKey = key.publicKey;
        // The fake server speaks plain http on this machine, which needs this switch. It must not
        // open http to other hosts, as one of the download failures checks.
        settings.allowLoopbackHttp = true;
        // Short enough for the stalled download to fail well before runUntil gives up at 30
        // seconds.
        settings.stallTimeout = 2s;
        build.version = "0.1.0";
        // The engine accepts a build only in this layout, prefix, version, bin, with the folder
        // matching build.version; the last test breaks each part in turn.
        build.executable = settings.prefix / "0.1.0" / "bin" / "vorrata";
        build.platform = "linux-test";
        fs::create_directories(build.executable.parent_path());
        std::ofstream(build.executable) << "old";
        fs::create_directory_symlink("0.1.0", settings.prefix / "current");
        test::writeArchive(archiveFile, test::releaseMembers("0.2.0"));
        archive = QByteArray::fromStdString(test::readBytes(archiveFile));
        signature = key.sign(archiveFile);
        // Comes last because it needs the finished archive and its signature. This is the good
        // release that tests get unless they call serve again.
        serve(archive, signature, archive.size(), server.url("/0.2.0.tar.gz"));
    }

    // Publishes a release whose promised length, signature and address are given apart from the
    // body, so a case can make any of them disagree. Calling it again replaces the earlier
    // handler.
    void serve(QByteArray body, std::string sig, qsizetype length, QUrl archiveUrl,
               bool stall = false) {
        // Each arg() call fills the lowest-numbered marker left, so the calls must stay in the
        // order address, length, signature.
        const QByteArray feed =
            QStringLiteral(R"({"releases":[{"version":"0.2.0","displayVersion":"0.2.0",)"
                           R"("platform":"linux-test","description":"<p>New</p>",)"
                           R"("archive":{"url":"%1","length":%2,"signature":"%3"}}]})")
                .arg(archiveUrl.toString())
                .arg(length)
                .arg(QString::fromStdString(sig))
                .toUtf8();
        // Captures by value, because the handler answers requests after serve has returned and its
        // locals are gone.
        server.setHandler([feed, body, stall](const test::FakeRequest& request) {
            if (request.target == "/feed.json") {
                return test::FakeReply::json(feed);
            }
            if (request.target == "/0.2.0.tar.gz") {
                test::FakeReply reply;
                reply.body = body;
                if (stall) {
                    // For a body of 1000 bytes this announces 2000, so the client keeps waiting
                    // for the rest until the stall timeout ends it.
                    reply.contentLength = body.size() * 2; // half arrives, then nothing
                }
                return reply;
            }
            test::FakeReply missing;
            missing.status = 404;
            return missing;
        });
    }

    // Runs one user check to its dismissal; the driver's events.
    std::vector<std::string> userRun(UpdateChoice answer = UpdateChoice::install) {
        auto driver = std::make_shared<RecordingDriver>();
        driver->answer = answer;
        // Each run gets its own engine, so no state carries over from an earlier run except what
        // lies in the prefix and the server's request log.
        PrefixUpdateEngine engine(settings, build);
        bool relaunched = false;
        // Only sets a flag. The "relaunch" line is added after the loop, so it tells that the call
        // came by the time of the dismissal, not where it fell among the other events.
        engine.onRelaunch = [&] { relaunched = true; };
        EXPECT_EQ(engine.start(driver), std::nullopt);
        EXPECT_TRUE(engine.canCheckForUpdates());
        engine.checkForUpdates();
        // Checked before the event loop turns, so the engine must count the run as open as soon as
        // checkForUpdates returns.
        EXPECT_FALSE(engine.canCheckForUpdates()) << "a user run is open";
        EXPECT_TRUE(runUntil(
            [&] { return !driver->events.empty() && driver->events.back() == "dismissed"; }));
        // The dismissal must also close the run, so that a new check is possible.
        EXPECT_TRUE(engine.canCheckForUpdates());
        if (relaunched) {
            driver->events.push_back("relaunch");
        }
        return driver->events;
    }

    std::vector<QByteArray> targets() const { return server.targets(); }
};

TEST_F(PrefixUpdateEngineTest, ASignedUpdateInstallsAndNamesCurrent) {
    // The whole list is compared, so a missing, repeated or misplaced callback fails. The
    // announced length and the bytes received must both equal the archive's size.
    EXPECT_EQ(userRun(), (std::vector<std::string>{"checking", "found 0.2.0", "download",
                                                   "length " + std::to_string(archive.size()),
                                                   "received " + std::to_string(archive.size()),
                                                   "extracting", "installing", "ready", "installed",
                                                   "dismissed", "relaunch"}));
    EXPECT_EQ(fs::read_symlink(settings.prefix / "current"), "0.2.0");
    EXPECT_TRUE(fs::is_regular_file(settings.prefix / "0.2.0" / "bin" / "vorrata"));
    EXPECT_TRUE(fs::is_regular_file(build.executable)) << "the running version stays";
    // The partial download must be removed once the version is installed.
    EXPECT_FALSE(fs::exists(settings.prefix / ".partial" / "0.2.0.tar"));
    // One request for each address, in this order; a second fetch of either would show here.
    EXPECT_EQ(targets(), (std::vector<QByteArray>{"/feed.json", "/0.2.0.tar.gz"}));
}

TEST_F(PrefixUpdateEngineTest, NoAndBackgroundChecksFetchOnlyTheFeed) {
    // The user says no, so no download line may follow the find.
    EXPECT_EQ(userRun(UpdateChoice::dismiss),
              (std::vector<std::string>{"checking", "found 0.2.0", "dismissed"}));

    // Built by hand because userRun starts a user check, which is allowed to install and reports
    // "checking". A background check reports neither that nor an error here, only the find and its
    // dismissal.
    auto driver = std::make_shared<RecordingDriver>();
    driver->answer = UpdateChoice::install; // a quiet find is never installed, whatever it hears
    PrefixUpdateEngine engine(settings, build);
    ASSERT_EQ(engine.start(driver), std::nullopt);
    engine.checkForUpdatesInBackground();
    ASSERT_TRUE(
        runUntil([&] { return !driver->events.empty() && driver->events.back() == "dismissed"; }));
    EXPECT_EQ(driver->events, (std::vector<std::string>{"found 0.2.0", "dismissed"}));
    // The server's log covers both runs above: one feed request for each, and none for the
    // archive.
    EXPECT_EQ(targets(), (std::vector<QByteArray>{"/feed.json", "/feed.json"}));
    EXPECT_EQ(fs::read_symlink(settings.prefix / "current"), "0.1.0");
}

TEST_F(PrefixUpdateEngineTest, DownloadFailuresInstallNothing) {
    struct Case {
        const char* name;
        std::function<void(PrefixUpdateEngineTest&)> serve;
        std::string message;
    };
    const std::vector<Case> cases{
        {"a longer body",
         [](auto& t) {
             // The feed promises the true size while the body is one byte longer; the next case
             // sends one byte less. Both must be caught by size, before the signature gets a say
             // in the message.
             t.serve(t.archive + "x", t.signature, t.archive.size(), t.server.url("/0.2.0.tar.gz"));
         },
         "The update download was not the promised size."},
        {"a shorter body",
         [](auto& t) {
             t.serve(t.archive.left(t.archive.size() - 1), t.signature, t.archive.size(),
                     t.server.url("/0.2.0.tar.gz"));
         },
         "The update download was not the promised size."},
        {"another key's signature",
         [](auto& t) {
             // The size is right and the signature is genuine, but it comes from a key the
             // settings do not name.
             const auto other = test::SigningKey::make(t.root, "other");
             t.serve(t.archive, other.sign(t.archiveFile), t.archive.size(),
                     t.server.url("/0.2.0.tar.gz"));
         },
         "The update is improperly signed and could not be validated."},
        {"an http archive elsewhere",
         [](auto& t) {
             // Refused although allowLoopbackHttp is on, since the host is not this machine.
             t.serve(t.archive, t.signature, t.archive.size(),
                     QUrl("http://example.org/0.2.0.tar.gz"));
         },
         "The update address is not allowed."},
        {"a file address",
         [](auto& t) {
             t.serve(t.archive, t.signature, t.archive.size(), QUrl("file:///etc/passwd"));
         },
         "The update address is not allowed."},
        {"a stalled download",
         [](auto& t) {
             // The feed's length is doubled too, so it agrees with the length the server
             // announces. Only the silence after the first half can then end the download.
             t.serve(t.archive, t.signature, t.archive.size() * 2, t.server.url("/0.2.0.tar.gz"),
                     true);
         },
         "The update could not be downloaded."},
    };
    // Taken once for all cases, so a file left by one failed download also fails the later ones.
    const auto before = test::listing(settings.prefix);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.serve(*this);
        const auto events = userRun();
        // Guards the index below: with fewer than two events, size() - 2 would wrap around, as the
        // type is unsigned.
        ASSERT_GE(events.size(), 2u);
        // The error is next to last because "dismissed" always closes the list that userRun waits
        // for.
        EXPECT_EQ(events[events.size() - 2], "error " + c.message);
        EXPECT_EQ(test::listing(settings.prefix), before);
    }
}

TEST_F(PrefixUpdateEngineTest, EnginesThatCannotRunHereSaySo) {
    struct Case {
        const char* name;
        std::function<void(UpdateSettings&, RunningBuild&)> change;
        std::string message;
    };
    // In the third case the executable still lies in the 0.1.0 folder while the build calls itself
    // 0.0.9, so the prefix is right and only the version folder disagrees.
    const std::vector<Case> cases{
        {"under /usr", [](auto&, auto& b) { b.executable = "/usr/bin/vorrata"; },
         "Updates for this installation come from the system package manager."},
        {"elsewhere", [](auto&, auto& b) { b.executable = "/opt/vorrata/bin/vorrata"; },
         "This copy of Vorrata was not installed by its updater."},
        {"another version's folder", [](auto&, auto& b) { b.version = "0.0.9"; },
         "This copy of Vorrata was not installed by its updater."},
        {"no feed", [](auto& s, auto&) { s.feed = QUrl(); }, "This build has no update feed."},
        {"no key", [](auto& s, auto&) { s.publicKey.clear(); }, "This build has no update feed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits fresh copies, so one change does not leak into the next case.
        UpdateSettings s = settings;
        RunningBuild b = build;
        c.change(s, b);
        PrefixUpdateEngine engine(s, b);
        // start() returns the reason when it refuses, and nullopt when it succeeds, as userRun
        // expects.
        EXPECT_EQ(engine.start(std::make_shared<RecordingDriver>()), c.message);
        EXPECT_FALSE(engine.canCheckForUpdates());
    }
    // Covers all the cases above: an engine that refuses to start must not have contacted the
    // server.
    EXPECT_TRUE(targets().empty());
}

} // namespace
} // namespace vorrata
