#include "lyrics/LyricsJob.h"

#include "base/Log.h"
#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/LibraryDatabase.h"
#include "database/LyricsReadStore.h"
#include "database/LyricsStore.h"
#include "database/SettingsStore.h"
#include "library/RandomSource.h"

#include "fakes/FakeHttpServer.h"
#include "support/LibraryFixtures.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vorrata {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::FakeReply;

QByteArray getTarget(const std::string& title) {
    return "/api/get?track_name=" + QByteArray::fromStdString(title) +
           "&artist_name=Artist&album_name=Album&duration=200";
}

class LyricsJobTest : public testing::Test {
protected:
    LyricsJobTest() {
        database.write([](WriteTransaction& tx) {
            for (int i = 0; i < 6; ++i) {
                const std::string id = "s0" + std::to_string(i);
                test::insertSong(tx,
                                 {.id = id, .title = "T" + id, .filePath = "/m/" + id + ".mp3"});
            }
        });
        fake.setHandler([](const test::FakeRequest&) {
            FakeReply reply = FakeReply::json(R"({"code":404})", 404);
            reply.delay = 30ms;
            return reply;
        });
    }

    std::unique_ptr<LyricsJob> makeJob(std::chrono::nanoseconds requestGap = 1ms) {
        LyricsJobEnvironment environment;
        environment.openDatabase = [this]() -> std::shared_ptr<LibraryDatabase> {
            ++writersOpened;
            if (failOpen) {
                throw std::runtime_error("library unavailable");
            }
            auto owner = std::make_shared<DatabaseOwner>(path);
            return std::shared_ptr<LibraryDatabase>(owner, &owner->database());
        };
        environment.openReader = [this] {
            return std::make_unique<DesktopLibraryReader>(DesktopLibraryReader::unowned, path);
        };
        environment.services = OnlineServices{};
        environment.services.allowLoopbackHttp = true;
        environment.services.lrclibBase = fake.url();
        environment.services.lookupTimeout = lookupTimeout;
        environment.readSidecar = [](const std::string& audio) -> std::optional<std::string> {
            if (audio == "/m/s01.mp3") {
                return "[00:01.00]side";
            }
            return std::nullopt;
        };
        environment.makeRandom = [] { return makeSeededRandom(1); };
        environment.requestGap = requestGap;
        environment.reopenDelay = 50ms;
        return std::make_unique<LyricsJob>(environment);
    }

    // Waits until the job is idle and stays idle (a rerun starts in the same turn).
    static void waitIdle(LyricsJob& job, std::chrono::milliseconds bound = 20s) {
        QSignalSpy changed(&job, &LyricsJob::isRunningChanged);
        const auto until = std::chrono::steady_clock::now() + bound;
        while (job.isRunning() && std::chrono::steady_clock::now() < until) {
            changed.wait(100);
        }
        ASSERT_FALSE(job.isRunning());
    }

    // The pass awaits its progress reports on this thread, so waiting must keep events flowing.
    static bool waitUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!done() && std::chrono::steady_clock::now() < until) {
            QTest::qWait(5);
        }
        return done();
    }

    bool waitForRequests(size_t count) {
        return waitUntil([&] { return fake.requests().size() >= count; });
    }

    std::vector<QByteArray> getTargets() const {
        std::vector<QByteArray> gets;
        for (const auto& target : fake.targets()) {
            if (target.startsWith("/api/get")) {
                gets.push_back(target);
            }
        }
        return gets;
    }

    QTemporaryDir dir;
    std::string path = dir.filePath("vorrata.db").toStdString();
    DatabaseOwner owner{path};
    LibraryDatabase& database = owner.database();
    SettingsStore settings{database};
    DesktopLibraryReader reader{DesktopLibraryReader::unowned, path};
    FakeHttpServer fake;
    std::atomic<int> writersOpened{0};
    std::atomic<bool> failOpen{false};
    std::chrono::milliseconds lookupTimeout = OnlineServices{}.lookupTimeout;
};

TEST_F(LyricsJobTest, APassSettlesTheLibraryAndReportsItsProgress) {
    auto job = makeJob();
    QSignalSpy resolved(job.get(), &LyricsJob::lastResolvedSongIdChanged);
    job->start();
    EXPECT_TRUE(job->isRunning());
    waitIdle(*job);
    EXPECT_EQ(job->total(), 6);
    EXPECT_EQ(job->done(), 6);
    // The sidecar song needs no request; the others get a miss and a search each.
    EXPECT_EQ(fake.requests().size(), 10u);
    EXPECT_EQ(job->requestsSent(), 10);
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("s01")->source, LyricsSource::Sidecar);
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("s05")->status, "notFound");
    EXPECT_EQ(job->lastResolvedSongId(), "s05");
    EXPECT_EQ(resolved.count(), 6);
    // The application has no version here.
    EXPECT_EQ(fake.requests().front().header("User-Agent"), "Vorrata/0");
}

TEST_F(LyricsJobTest, StartWhileRunningRunsOneMorePassAfterwards) {
    auto job = makeJob();
    job->start();
    job->start();
    waitIdle(*job);
    EXPECT_EQ(writersOpened, 2);
    EXPECT_EQ(job->done(), 0); // the second pass found nothing left
}

TEST_F(LyricsJobTest, CancelStopsThePassAndIgnoresItsLateProgress) {
    FakeReply slow = FakeReply::json("{}", 404);
    slow.delay = 10s;
    fake.setHandler([slow](const test::FakeRequest&) { return slow; });
    auto job = makeJob();
    QSignalSpy done(job.get(), &LyricsJob::doneChanged);
    job->start();
    job->start();
    ASSERT_TRUE(waitForRequests(1));
    job->cancel();
    EXPECT_FALSE(job->isRunning());
    EXPECT_FALSE(done.wait(500));
    EXPECT_FALSE(job->isRunning());
    EXPECT_EQ(job->done(), 1); // the sidecar's song, settled before any request
    EXPECT_EQ(writersOpened, 1);
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("s00"), std::nullopt);
}

TEST_F(LyricsJobTest, DestroyingTheJobMidRequestStopsItPromptly) {
    FakeReply slow = FakeReply::json("{}", 404);
    slow.delay = 30s;
    fake.setHandler([slow](const test::FakeRequest&) { return slow; });
    auto job = makeJob();
    job->start();
    ASSERT_TRUE(waitForRequests(1));
    const auto before = std::chrono::steady_clock::now();
    job.reset();
    // Far below the answer's 30 s, with room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 15s);
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("s00"), std::nullopt);
}

// The window's quit: the pass waits for a report the main thread has not taken yet, and the
// job drops it. The pass must still end, or the job leaves its thread behind.
TEST_F(LyricsJobTest, DestroyingTheJobWithAReportUndeliveredEndsThePass) {
    LogCapture logs;
    auto job = makeJob();
    QSignalSpy total(job.get(), &LyricsJob::totalChanged);
    job->start();
    ASSERT_TRUE(total.wait());
    // From here the main thread takes no events, so the report after the first stored song stays
    // in its queue.
    const auto stored = [this] {
        for (int i = 0; i < 6; ++i) {
            if (LyricsReadStore(reader).storedLyrics("s0" + std::to_string(i))) {
                return true;
            }
        }
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!stored() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(stored());
    job.reset();
    EXPECT_FALSE(logs.contains("did not stop in time"));
    EXPECT_FALSE(logs.contains("did not end in time"));
}

TEST_F(LyricsJobTest, StoppingEndsTheGapBetweenRequests) {
    auto job = makeJob(60s);
    job->start();
    ASSERT_TRUE(waitForRequests(2)); // the first song's miss and search, then the gap
    const auto before = std::chrono::steady_clock::now();
    job.reset();
    // Far below the 60 s gap, with room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 15s);
    EXPECT_EQ(fake.requests().size(), 2u);
}

TEST_F(LyricsJobTest, PrioritizedSongsGoNextInARunningPass) {
    auto job = makeJob();
    job->start();
    ASSERT_TRUE(waitForRequests(1));
    job->prioritize({"s04", "s03"});
    waitIdle(*job);
    const auto gets = getTargets();
    ASSERT_EQ(gets.size(), 5u);
    EXPECT_EQ(gets[0], getTarget("Ts00"));
    EXPECT_EQ(gets[1], getTarget("Ts04"));
    EXPECT_EQ(gets[2], getTarget("Ts03"));
    EXPECT_EQ(writersOpened, 1);
}

TEST_F(LyricsJobTest, PrioritizeOnAnIdleJobStartsOnlyForASongThatNeedsLyrics) {
    database.write([](WriteTransaction& tx) {
        for (const char* id : {"s00", "s01", "s02", "s03", "s04"}) {
            LyricsStore::saveUserLyrics(tx, id, "mine", 1);
        }
    });
    auto job = makeJob();
    QSignalSpy running(job.get(), &LyricsJob::isRunningChanged);
    job->prioritize({"s02", "s03"});
    // The check opens the library once and answers no.
    ASSERT_TRUE(waitUntil([&] { return writersOpened >= 1; }));
    EXPECT_FALSE(running.wait(300));
    EXPECT_EQ(running.count(), 0);

    job->prioritize({"s05"});
    // The check may answer before prioritize returns.
    ASSERT_TRUE(running.count() > 0 || running.wait(10000));
    waitIdle(*job);
    EXPECT_GE(running.count(), 2);
    EXPECT_EQ(getTargets(), std::vector<QByteArray>{getTarget("Ts05")});
}

TEST_F(LyricsJobTest, LookupOffSendsNothingAndStillStoresLocalLyrics) {
    settings.setSetting("find_lyrics", "0");
    auto job = makeJob();
    job->start();
    waitIdle(*job);
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("s01")->synced, "[00:01.00]side");
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("s00"), std::nullopt);
    EXPECT_EQ(job->done(), 6);

    // Any other value leaves lookups on.
    settings.setSetting("find_lyrics", "false");
    job->start();
    waitIdle(*job);
    EXPECT_FALSE(fake.requests().empty());
}

TEST_F(LyricsJobTest, LyricsOnDiskAreStoredBeforeTheServiceIsAskedAndAServiceThatNeverAnswersTimesOut) {
    database.write([](WriteTransaction& tx) {
        tx.exec("UPDATE songs SET lyrics = '[00:02.00]tagged' WHERE id = 's04'");
        tx.exec("UPDATE songs SET lyrics = 'plain words' WHERE id = 's05'");
    });
    // Every request is taken and never answered, as on a network whose names never resolve.
    fake.setHandler([](const test::FakeRequest&) {
        FakeReply reply;
        reply.stall = true;
        return reply;
    });
    lookupTimeout = 300ms;
    auto job = makeJob();
    job->start();

    // When the first look-up reaches the service, the sidecar's and the tags' lyrics are stored,
    // though the first song by id (s00) has none of its own.
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(getTargets().front(), getTarget("Ts00"));
    LyricsReadStore stored(reader);
    EXPECT_EQ(stored.storedLyrics("s01")->synced, "[00:01.00]side");
    EXPECT_EQ(stored.storedLyrics("s04")->synced, "[00:02.00]tagged");
    EXPECT_EQ(stored.storedLyrics("s05")->plain, "plain words");
    EXPECT_EQ(stored.storedLyrics("s00"), std::nullopt);

    // Each look-up gives up after the configured wait, so the pass ends.
    waitIdle(*job);
    EXPECT_EQ(job->lastEnding(), LyricsPassEnding::Finished);
    // s00, s02, s03 and s05 (whose plain text might have timed lyrics there) were asked once.
    EXPECT_EQ(getTargets().size(), 4u);
    EXPECT_EQ(stored.storedLyrics("s05")->plain, "plain words");
    EXPECT_EQ(job->done(), 6);
}

TEST_F(LyricsJobTest, AnUnopenableLibraryIsRetriedThreeTimesThenWaitsForAStart) {
    failOpen = true;
    auto job = makeJob();
    job->prioritize({"s00"}); // keeps the queue non-empty
    job->start();
    ASSERT_TRUE(waitUntil([&] { return writersOpened >= 5 && !job->isRunning(); }));
    QSignalSpy(job.get(), &LyricsJob::isRunningChanged).wait(300);
    // The prioritize check, the pass and three retries.
    EXPECT_EQ(writersOpened, 5);
    EXPECT_FALSE(job->isRunning());

    failOpen = false;
    job->start();
    waitIdle(*job);
    EXPECT_EQ(job->done(), 6);
}

} // namespace
} // namespace vorrata
