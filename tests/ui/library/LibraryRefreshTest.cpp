/*
 * Drives a library refresh through its whole course: a scan, the follow-up hooks and reload, and
 * then picture lookups that go on after the scan has ended. Most tests replace the scan and lookup
 * steps with fakes, and several record signals and hooks in one list to check their order. Status
 * and lookup texts are separate lines, and the tests hold the lookups open to show that neither
 * disturbs the other. Shutdown or a newer refresh ends running lookups through a stop token. The
 * last test uses the real steps with a local server in place of the online catalogues.
 */
#include "ui/library/LibraryRefresh.h"

#include "database/DatabaseOwner.h"
#include "database/LibraryPaths.h"
#include "fakes/ArtworkFake.h"
#include "fakes/FakeHttpServer.h"
#include "lyrics/LibraryEnricher.h"
#include "support/AudioFixture.h"
#include "support/QtPrinters.h"
#include "support/ScopedHome.h"
#include "support/TestEnvironment.h"
#include "../shell/LibraryModelTestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vorrata {
namespace {

// Steps whose scan answers with a given outcome and whose enrichment narrates twice, then holds
// until stopped when asked to.
struct FakeSteps {
    // Not atomic like its neighbours, so it must be set before the refresh starts and left alone
    // while a scan may read it.
    ScanOutcome outcome;
    // While true, a pass stays in its loop until it is told to stop, which gives a test time to
    // look at lookups under way.
    std::atomic<bool> holdEnrichment{false};
    // Written as each pass ends, so it tells about the last pass that finished, not one still
    // held.
    std::atomic<bool> enrichmentStopped{false};
    // What the pass returns: true says that a picture was stored, which makes the refresh reload
    // once more.
    std::atomic<bool> enrichmentStores{true};
    std::atomic<int> scans{0};
    std::atomic<int> enrichments{0};

    // Both steps capture this object, so it must outlive the refresh that runs them. The tests
    // declare it first, and it is therefore destroyed last.
    LibraryRefreshSteps steps() {
        LibraryRefreshSteps s;
        s.scan = [this](const std::vector<std::string>&) {
            ++scans;
            return outcome;
        };
        s.enrich = [this](const std::function<void(const std::string&)>& progress,
                          std::stop_token stop) {
            ++enrichments;
            progress("Downloading artist images (1/1)");
            progress("Downloading album art (1/1)");
            // Polls both conditions, so a pass can end normally when the test clears the flag or
            // early when the refresh requests a stop.
            while (holdEnrichment.load() && !stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            enrichmentStopped = stop.stop_requested();
            return enrichmentStores.load();
        };
        return s;
    }
};

// What a refresh did, in the order it showed and ran it.
struct Watched {
    // Has no lock, so signals and hooks must all arrive on one thread; that also makes the
    // recorded order meaningful.
    std::vector<std::string> events;

    // The connections and hooks keep this object's address, so it must stay where it was built for
    // as long as the refresh can emit or call them.
    explicit Watched(LibraryRefresh& refresh) {
        // Reads the text back when the signal arrives, so a refresh that signalled before updating
        // its value would record the old text.
        QObject::connect(&refresh, &LibraryRefresh::scanProgressChanged, [this, &refresh] {
            events.push_back("status " + refresh.scanProgress().toStdString());
        });
        QObject::connect(&refresh, &LibraryRefresh::lookupProgressChanged, [this, &refresh] {
            events.push_back("lookup " + refresh.lookupProgress().toStdString());
        });
        QObject::connect(&refresh, &LibraryRefresh::isScanningChanged, [this, &refresh] {
            events.push_back(refresh.isScanning() ? "scanning" : "idle");
        });
        QObject::connect(&refresh, &LibraryRefresh::isLookingUpChanged, [this, &refresh] {
            events.push_back(refresh.isLookingUp() ? "lookups" : "lookups done");
        });
        refresh.onStored = [this] { events.push_back("edits applied"); };
        refresh.onStartLoudness = [this] { events.push_back("loudness"); };
        refresh.onStartLyrics = [this] { events.push_back("lyrics"); };
    }
    // Stands in for the library's reload. The co_return makes the lambda a coroutine, which gives
    // it the task that the refresh awaits.
    LibraryRefresh::AfterScan afterwards() {
        return [this]() -> QCoro::Task<> {
            events.push_back("afterwards");
            co_return;
        };
    }
};

using Events = std::vector<std::string>;

// The program makes the library file before anything else opens it, so the scan's connection
// never races another one to make it.
void makeLibraryFile() {
    (void)DatabaseOwner(LibraryPaths::databaseFile()).database();
}

TEST(LibraryRefresh, RefreshNarratesTheScanAndRunsTheHooksInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> folders;
        // The values in braces are the tracks, the unreadable files, an error if storing failed,
        // and a flag that adds the "loudness" event. The failed row sets that flag too, yet
        // expects no loudness, because an error skips the hooks.
        ScanOutcome outcome;
        // With false the second "afterwards" is missing. It has no effect in the failed row, where
        // no lookups run.
        bool artStored;
        Events events;
    };
    // The refresh ends (idle, its final status, loudness and lyrics started) once the scan is
    // stored and shown ("afterwards", the library's reload); the picture lookups follow as work
    // of their own, narrate in their own line beside the final status, which stays, reload once
    // more when they stored a picture, and clear their line.
    const std::vector<Case> cases{
        {"one folder, one song, loudness never started",
         {"/m/a"},
         {1, 0, std::nullopt, false},
         true,
         {"scanning", "status Scanning 1 directory...", "edits applied", "afterwards", "lyrics",
          "status Library updated. 1 track.", "idle", "lookups",
          "lookup Downloading artist images (1/1)", "lookup Downloading album art (1/1)",
          "afterwards", "lookup ", "lookups done"}},
        {"three folders, unreadable files, loudness started",
         {"/m/a", "/m/b", "/m/c"},
         {10, 2, std::nullopt, true},
         true,
         {"scanning", "status Scanning 3 directories...", "edits applied", "afterwards",
          "loudness", "lyrics", "status Library updated. 10 tracks. 2 file(s) could not be read.",
          "idle", "lookups", "lookup Downloading artist images (1/1)",
          "lookup Downloading album art (1/1)", "afterwards", "lookup ", "lookups done"}},
        {"the art pass stored nothing: no second reload",
         {"/m/a"},
         {4, 0, std::nullopt, false},
         false,
         {"scanning", "status Scanning 1 directory...", "edits applied", "afterwards", "lyrics",
          "status Library updated. 4 tracks.", "idle", "lookups",
          "lookup Downloading artist images (1/1)", "lookup Downloading album art (1/1)",
          "lookup ", "lookups done"}},
        {"nothing found still counts as stored",
         {"/m/a", "/m/b"},
         {0, 0, std::nullopt, false},
         true,
         {"scanning", "status Scanning 2 directories...", "edits applied", "afterwards", "lyrics",
          "status Library updated. 0 tracks.", "idle", "lookups",
          "lookup Downloading artist images (1/1)", "lookup Downloading album art (1/1)",
          "afterwards", "lookup ", "lookups done"}},
        {"store failed: no hooks and no lookups, afterwards still awaited",
         {"/m/a"},
         {0, 0, std::string("database is locked"), true},
         true,
         {"scanning", "status Scanning 1 directory...", "afterwards",
          "status Scan failed: database is locked", "idle"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSteps fake;
        fake.outcome = c.outcome;
        fake.enrichmentStores = c.artStored;
        LibraryRefresh refresh(fake.steps());
        Watched watched(refresh);
        refresh.start(c.folders, watched.afterwards());
        // Waits for both, since the scan ends first and the lookups still add events after "idle".
        ASSERT_TRUE(test::runUntil([&] { return !refresh.isScanning() && !refresh.isLookingUp(); }));
        // Compares the whole list, so a repeated or additional signal fails as surely as a missing
        // one.
        EXPECT_EQ(watched.events, c.events);
    }
}

// The status line counts as the user's locale writes numbers; only exactly one is singular.
TEST(LibraryRefresh, TheFinishedScanCountsInTheUsersLocale) {
    // Named outright so that the result does not depend on the locale of the machine running the
    // test.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        ScanOutcome outcome;
        QLocale locale;
        const char* text;
    };
    // Grouping follows the locale: 50000 reads "50,000" in English and "50.000" in German. An
    // error replaces the counts altogether, even with 3 tracks. One skipped folder is named in a
    // singular sentence; with four, the total is given, three are named and an ellipsis stands for
    // the rest.
    const Case cases[] = {
        {{1, 0, std::nullopt, false}, english, "Library updated. 1 track."},
        {{0, 0, std::nullopt, false}, english, "Library updated. 0 tracks."},
        {{50000, 0, std::nullopt, false}, english, "Library updated. 50,000 tracks."},
        {{1, 1, std::nullopt, false},
         english,
         "Library updated. 1 track. 1 file(s) could not be read."},
        {{12000, 1500, std::nullopt, false},
         english,
         "Library updated. 12,000 tracks. 1,500 file(s) could not be read."},
        {{50000, 0, std::nullopt, false},
         QLocale(QLocale::German),
         "Library updated. 50.000 tracks."},
        {{3, 0, std::string("disk I/O error"), false}, english, "Scan failed: disk I/O error"},
        {{2, 0, std::nullopt, false, {}, {"/m/Jazz"}},
         english,
         "Library updated. 2 tracks. The linked folder /m/Jazz was skipped: links to folders are "
         "not followed. Add the folder it leads to as a music folder."},
        {{2, 1, std::nullopt, false, {}, {"/m/a", "/m/b", "/m/c", "/m/d"}},
         english,
         "Library updated. 2 tracks. 1 file(s) could not be read. 4 linked folders were skipped "
         "(/m/a, /m/b, /m/c, …): links to folders are not followed. Add the folders they lead to "
         "as music folders."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scanEndText(c.outcome, c.locale), QString::fromUtf8(c.text));
    }
}

TEST(LibraryRefresh, ShutdownEndsRunningLookupsAndTheirPassStillFinishes) {
    FakeSteps fake;
    fake.holdEnrichment = true;
    LibraryRefresh refresh(fake.steps());
    Watched watched(refresh);
    refresh.start({"/m/a"}, watched.afterwards());
    // Waits for the second text, the last thing a pass says before its loop, so that the stop
    // reaches lookups already under way.
    ASSERT_TRUE(
        test::runUntil([&] { return refresh.lookupProgress() == "Downloading album art (1/1)"; }));
    EXPECT_FALSE(refresh.isScanning());
    // The hold is still on, so only the stop request made by this call can end the pass.
    refresh.refuseNewWork();
    ASSERT_TRUE(test::runUntil([&] { return !refresh.isLookingUp(); }));
    EXPECT_TRUE(fake.enrichmentStopped.load());
    EXPECT_TRUE(refresh.waitForWork(10000));
    // Refused: a refresh asked for now starts nothing.
    refresh.start({"/m/a"}, watched.afterwards());
    EXPECT_FALSE(refresh.isScanning());
    // The count is still 1, so the refused start did not even reach the scan step.
    EXPECT_EQ(fake.scans.load(), 1);
}

// Lookups that wait for the network for half an hour never take the scan's line: its result,
// or a folder's message said after it, stays shown beside theirs. Twice.
TEST(LibraryRefresh, TheScansResultStaysBesideLookupsThatWaitForTheNetwork) {
    // Passes the length along, so the conversion does not rely on a terminating zero.
    const QString waiting = QString::fromUtf8(LibraryEnricher::kWaitingForNetwork.data(),
                                              LibraryEnricher::kWaitingForNetwork.size());
    // The lookup step refers to this flag from its own thread, so it is atomic and declared before
    // the refresh, which is destroyed first.
    std::atomic<bool> hold{true};
    LibraryRefreshSteps steps;
    steps.scan = [](const std::vector<std::string>&) {
        return ScanOutcome{151, 2, std::nullopt, false};
    };
    steps.enrich = [&](const std::function<void(const std::string&)>& progress,
                       std::stop_token stop) {
        progress(std::string(LibraryEnricher::kWaitingForNetwork));
        while (hold.load() && !stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Reports that nothing was stored, so these lookups ask for no further reload.
        return false;
    };
    LibraryRefresh refresh(std::move(steps));
    // The second round starts while the first round's lookups are still held, so they have to give
    // way through their stop token.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // An empty callback is allowed: there is nothing to await after the scan.
        refresh.start({"/m/a"}, {});
        ASSERT_TRUE(test::runUntil([&] { return refresh.lookupProgress() == waiting; }));
        EXPECT_EQ(refresh.scanProgress(),
                  "Library updated. 151 tracks. 2 file(s) could not be read.");
        refresh.say(QStringLiteral("/m/b is already listed."));
        // Keeps the event loop running for a moment, so that a late update from the lookups would
        // have the chance to overwrite the message.
        QTest::qWait(50);
        EXPECT_EQ(refresh.scanProgress(), "/m/b is already listed.");
        EXPECT_EQ(refresh.lookupProgress(), waiting);
    }
    // Lets the last pass end by itself, without a stop request.
    hold = false;
    ASSERT_TRUE(test::runUntil([&] { return !refresh.isLookingUp(); }));
    // Ending lookups clear only their own line; the message said during the scan's rest stays.
    EXPECT_EQ(refresh.scanProgress(), "/m/b is already listed.");
    EXPECT_EQ(refresh.lookupProgress(), "");
    EXPECT_TRUE(refresh.waitForWork(10000));
}

// Lookups that take minutes never hold a refresh back: the next one starts its scan at once,
// the lookups under way end, and a new pass follows the new scan.
TEST(LibraryRefresh, ARefreshDuringTheLookupsScansAtOnceAndTheLookupsGiveWay) {
    FakeSteps fake;
    fake.holdEnrichment = true;
    LibraryRefresh refresh(fake.steps());
    Watched watched(refresh);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // A scan as quick as this one may end inside start() when the worker beats the
        // coroutine to its wait; that it began is what counts.
        QSignalSpy scanning(&refresh, &LibraryRefresh::isScanningChanged);
        refresh.start({"/m/a"}, watched.afterwards());
        EXPECT_GE(scanning.count(), 1) << "the lookups held the scan back";
        // The text could be left from the round before, so the number of passes is checked with
        // it.
        ASSERT_TRUE(test::runUntil([&] {
            return refresh.isLookingUp() && fake.enrichments.load() == round &&
                   refresh.lookupProgress() == "Downloading album art (1/1)";
        }));
        EXPECT_FALSE(refresh.isScanning()) << "the lookups held the refresh";
        EXPECT_EQ(fake.scans.load(), round);
    }
    // The first pass was told to end when the second refresh began.
    EXPECT_TRUE(fake.enrichmentStopped.load());
    // While a scan runs, a lookup's late text never takes its status line.
    fake.holdEnrichment = false;
    // With the hold cleared, the second pass finishes normally rather than by being stopped.
    ASSERT_TRUE(test::runUntil([&] { return !refresh.isLookingUp(); }));
    // The fake's outcome was left at its default, which counts no tracks and carries no error.
    EXPECT_EQ(refresh.scanProgress(), "Library updated. 0 tracks.");
    EXPECT_EQ(refresh.lookupProgress(), "");
    EXPECT_TRUE(refresh.waitForWork(10000));
}

TEST(LibraryRefresh, ARefreshFillsInAlbumArtFromTheCataloguesOnItsWorker) {
    // Declared first and so destroyed last, after the refresh that scans the music folder inside
    // it.
    test::ScopedHome home;
    test::FakeHttpServer fake;
    fake.setHandler(test::artworkHandler());
    OnlineServices services;
    services.albumSearchBase = fake.url();
    services.artistSearchBase = fake.url();
    // The fake server is reached over plain HTTP on this machine, which the services have to be
    // told to accept.
    services.allowLoopbackHttp = true;
    // Zero intervals spare the test the pause between searches.
    services.albumSearchInterval = std::chrono::milliseconds(0);
    services.artistSearchInterval = std::chrono::milliseconds(0);
    const auto music = home.path() / "Music";
    std::filesystem::create_directories(music);
    // The artist and album tags give the lookups something to search for.
    test::makeAudioFile(
        music, "one",
        test::AudioSpec{}.tag("title", "One").tag("artist", "Someone").tag("album", "Something"));
    makeLibraryFile();

    // Shared, because the scan and the lookups both work on this database.
    const auto owner = std::make_shared<DatabaseOwner>(LibraryPaths::databaseFile());
    LibraryRefreshSteps steps =
        LibraryRefreshSteps::forLibrary(owner, LibraryPaths::artDirectory());
    // Replaces only the lookup step, so that the searches go to the fake server; the scan stays
    // the real one.
    steps.enrich = LibraryRefreshSteps::onlineEnrichment(owner, services);
    LibraryRefresh refresh(std::move(steps));
    Watched watched(refresh);
    refresh.start({music.string()}, watched.afterwards());
    ASSERT_TRUE(test::runUntil([&] { return !refresh.isScanning() && !refresh.isLookingUp(); }));
    EXPECT_EQ(refresh.scanProgress(), "Library updated. 1 track.");
    // Looks for one event instead of comparing the whole list, as the real lookups may narrate
    // more than this test is about.
    EXPECT_NE(std::find(watched.events.begin(), watched.events.end(),
                        "lookup Downloading album art (1/1)"),
              watched.events.end());
    // Must hold before the next line, because is_empty throws for a path that does not exist.
    ASSERT_TRUE(std::filesystem::is_directory(LibraryPaths::artDirectory()));
    EXPECT_FALSE(std::filesystem::is_empty(LibraryPaths::artDirectory()));
    // Lets the remaining work finish before the database owner, the server and the temporary home
    // are destroyed.
    ASSERT_TRUE(refresh.waitForWork(30000));
}

} // namespace
} // namespace vorrata
