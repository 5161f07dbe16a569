/*
 * Checks which lyrics the pane shows for a song, when it loads them again, and how it treats loads
 * that overlap or outlive it. Most tests replace the database with an in-memory store whose reads
 * run on the global thread pool and can be held per song, which lets a test fix the order in which
 * reads end. Setters called before `componentComplete` only prepare the pane; that call starts the
 * first load, and results reach the pane through the event loop. The last test reads real database
 * files instead.
 */
#include "ui/nowplaying/LyricsPaneController.h"

#include "database/DesktopLibraryWriter.h"
#include "lyrics_text/LRCLIBRecord.h"
#include "support/SqliteText.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vorrata {
namespace {

using namespace std::chrono_literals;

// Only the fields the pane tests vary are set; the others keep their defaults.
StoredLyrics row(const std::string& songId, const std::string& status,
                 std::optional<std::string> synced, std::optional<std::string> plain) {
    StoredLyrics stored;
    stored.songId = songId;
    stored.status = status;
    stored.synced = std::move(synced);
    stored.plain = std::move(plain);
    return stored;
}

// Stored rows by song id, read on the pool's threads; a held song's read waits until
// released. Declared before the pane, released (and the pool drained) before it goes.
class HeldReads {
public:
    // The pool's reads use this object's members through a captured pointer, so they must all have
    // ended before the members go.
    ~HeldReads() { releaseAll(); }

    // May be called while a read of the song is held: the read looks its row up after waking and
    // so returns the new one.
    void store(const std::string& songId, std::optional<StoredLyrics> stored) {
        std::lock_guard lock(mMutex);
        mRows[songId] = std::move(stored);
    }
    // Stops reads that have not yet passed their wait; call it before starting the load that
    // should hang.
    void hold(const std::string& songId) {
        std::lock_guard lock(mMutex);
        mHeld.insert(songId);
    }
    void release(const std::string& songId) {
        std::lock_guard lock(mMutex);
        mHeld.erase(songId);
        // Held reads and `waitForReads` share one condition variable, so all are woken and each
        // checks its own condition.
        mWake.notify_all();
    }
    void releaseAll() {
        {
            // The lock ends with this block. Woken reads need the mutex to finish, so waiting for
            // the pool while holding it would deadlock.
            std::lock_guard lock(mMutex);
            mHeld.clear();
            mWake.notify_all();
        }
        QThreadPool::globalInstance()->waitForDone();
    }
    /** True once `count` reads of `songId` have begun. */
    bool waitForReads(const std::string& songId, int count) {
        // The reads run on other threads, so this blocks without running the event loop. It gives
        // up after 10 seconds and returns false.
        std::unique_lock lock(mMutex);
        return mWake.wait_for(lock, 10s, [&] { return mReads[songId] >= count; });
    }
    int reads(const std::string& songId) {
        std::lock_guard lock(mMutex);
        return mReads[songId];
    }
    LyricsModel::Read read() {
        // Captures `this`, so the store must outlive each read that is started through the
        // returned function.
        return [this](const std::string& songId) {
            std::unique_lock lock(mMutex);
            // Counted and announced before the wait, so a held read is already visible to
            // `waitForReads` while it hangs.
            ++mReads[songId];
            mWake.notify_all();
            mWake.wait(lock, [&] { return !mHeld.contains(songId); });
            // A song that was never stored gives an empty optional, which the pane sees as no row.
            return mRows[songId];
        };
    }

private:
    std::mutex mMutex;
    std::condition_variable mWake;
    std::map<std::string, std::optional<StoredLyrics>> mRows; // guarded by mMutex
    std::set<std::string> mHeld;                              // guarded by mMutex
    std::map<std::string, int> mReads;                        // guarded by mMutex
};

// Runs `start`, then the event loop until the pane's model finished `count` loads (a read
// that ends before the load awaits it finishes the load at once, inside `start`).
bool finishLoads(LyricsPaneController& pane, int count, const std::function<void()>& start) {
    QSignalSpy finished(&pane.model(), &LyricsModel::loadFinished);
    start();
    while (finished.count() < count) {
        // The 10 seconds apply to each wait for a signal, not to all loads together. A false
        // result means that a load never finished.
        if (!finished.wait(10000)) {
            return false;
        }
    }
    return true;
}

TEST(LyricsPane, ShowsWhatTheStoredRowGives) {
    const struct {
        const char* name;
        std::optional<StoredLyrics> stored;
        // The two flags matter only without a row: "looking" needs both of them, and either one
        // off gives "notYet". A stored row decides alone, so "notFound" stays "none" while the job
        // runs.
        bool lookupOn;
        bool jobRunning;
        const char* kind;
        const char* message;
    } rows[] = {
        {"no row, job running", std::nullopt, true, true, "looking", "Looking for lyrics..."},
        {"no row, lookup off", std::nullopt, false, true, "notYet", "No lyrics yet."},
        {"no row, job idle", std::nullopt, true, false, "notYet", "No lyrics yet."},
        {"timed", row("s", "found", "[00:01.00]one\n[00:02.00]two", std::nullopt), true, true,
         "timed", ""},
        {"plain", row("s", "found", std::nullopt, "words"), false, false, "plain", ""},
        {"found but empty", row("s", "found", "", ""), false, false, "none",
         "No lyrics for this song."},
        {"instrumental", row("s", "instrumental", std::nullopt, std::nullopt), false, false,
         "instrumental", "Instrumental."},
        {"not found while the job runs", row("s", "notFound", std::nullopt, std::nullopt), true,
         true, "none", "No lyrics for this song."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Declared before the pane in each test: locals go in reverse order, so the pane is
        // destroyed first.
        HeldReads reads;
        reads.store("s", r.stored);
        LyricsPaneController pane(reads.read());
        pane.setSongId(QStringLiteral("s"));
        pane.setLookupOn(r.lookupOn);
        pane.setJobRunning(r.jobRunning);
        EXPECT_EQ(pane.kind(), ""); // nothing until the first load finished
        ASSERT_TRUE(finishLoads(pane, 1, [&] { pane.componentComplete(); }));
        EXPECT_EQ(pane.kind(), r.kind);
        EXPECT_EQ(pane.message(), r.message);
    }
}

TEST(LyricsPane, TheLoadStartedLastWinsWhateverOrderReadsEnd) {
    HeldReads reads;
    reads.store("a", row("a", "found", std::nullopt, "song a"));
    reads.store("b", row("b", "found", std::nullopt, "song b"));
    LyricsPaneController pane(reads.read());
    pane.setSongId(QStringLiteral("a"));
    // Held before the load starts, so the read of "a" is sure to hang.
    reads.hold("a");
    pane.componentComplete();
    // Without this wait the song could change before the read of "a" had begun, and the two loads
    // would not overlap.
    ASSERT_TRUE(reads.waitForReads("a", 1));
    // b's read ends first.
    ASSERT_TRUE(finishLoads(pane, 1, [&] { pane.setSongId(QStringLiteral("b")); }));
    EXPECT_EQ(pane.plainText(), "song b");
    // A load that has been overtaken still reports that it finished, so the late answer can be
    // awaited before checking that the text stayed.
    ASSERT_TRUE(finishLoads(pane, 1, [&] { reads.release("a"); }));
    EXPECT_EQ(pane.plainText(), "song b"); // a's late answer is dropped

    // Two reloads of one song: the later one decides.
    reads.hold("b");
    pane.reload();
    // The second read of "b": the first came from the song change above.
    ASSERT_TRUE(reads.waitForReads("b", 2));
    reads.store("b", row("b", "instrumental", std::nullopt, std::nullopt));
    reads.release("b");
    // Two loads are awaited, the reload that was held and the one started here.
    ASSERT_TRUE(finishLoads(pane, 2, [&] { pane.reload(); }));
    EXPECT_EQ(pane.kind(), "instrumental");
}

TEST(LyricsPane, AnEqualDisplayEmitsNothing) {
    HeldReads reads;
    reads.store("s", row("s", "found", "[00:01.00]one", std::nullopt));
    LyricsPaneController pane(reads.read());
    pane.setSongId(QStringLiteral("s"));
    ASSERT_TRUE(finishLoads(pane, 1, [&] { pane.componentComplete(); }));
    // Attached after the first load, so only what the reload emits is counted. The stored row has
    // not changed.
    QSignalSpy changed(&pane, &LyricsPaneController::displayChanged);
    ASSERT_TRUE(finishLoads(pane, 1, [&] { pane.reload(); }));
    EXPECT_EQ(changed.count(), 0);
}

TEST(LyricsPane, ReloadsOnItsFiveTriggersOnly) {
    HeldReads reads;
    reads.store("s", std::nullopt);
    LyricsPaneController pane(reads.read());
    // Values present when the pane comes on screen fire nothing.
    pane.setSongId(QStringLiteral("s"));
    pane.setResolvedSongId(QStringLiteral("s"));
    pane.setLyricsChange({{"songId", "s"}, {"count", 4}});
    ASSERT_TRUE(finishLoads(pane, 1, [&] { pane.componentComplete(); }));
    // Three setters ran before the pane came on screen, yet there is a single read, the one from
    // `componentComplete`.
    EXPECT_EQ(reads.reads("s"), 1);
    EXPECT_EQ(pane.kind(), "notYet");

    // Returns how many reads a change caused. Both songs are added up because the last trigger
    // moves from "s" to "t". Draining the pool lets the started reads count themselves, and
    // processing events delivers their results before the next trigger.
    const auto loadsAfter = [&](const std::function<void()>& change) {
        const int before = reads.reads("s") + reads.reads("t");
        change();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        return reads.reads("s") + reads.reads("t") - before;
    };
    const struct {
        const char* name;
        std::function<void()> change;
        // The rows run in order on one pane and build on each other: resolving "s" counts as a
        // change because "x" came before it, and the job's second start finds it already running.
        int loads;
    } triggers[] = {
        {"the job resolves another song", [&] { pane.setResolvedSongId("x"); }, 0},
        {"the job resolves this song", [&] { pane.setResolvedSongId("s"); }, 1},
        {"the job resolves nothing", [&] { pane.setResolvedSongId(""); }, 0},
        {"another song's lyrics changed",
         [&] {
             pane.setLyricsChange({{"songId", "x"}, {"count", 5}});
         },
         0},
        {"this song's lyrics changed",
         [&] {
             pane.setLyricsChange({{"songId", "s"}, {"count", 6}});
         },
         1},
        {"the job starts", [&] { pane.setJobRunning(true); }, 1},
        {"the job starts again (no change)", [&] { pane.setJobRunning(true); }, 0},
        {"lookup switched on", [&] { pane.setLookupOn(true); }, 1},
        {"the song changes", [&] { pane.setSongId("t"); }, 1},
    };
    for (const auto& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        EXPECT_EQ(loadsAfter(trigger.change), trigger.loads);
    }
    ASSERT_TRUE(finishLoads(pane, 1, [&] { pane.setSongId(QStringLiteral("s")); }));
    EXPECT_EQ(pane.kind(), "looking"); // lookup on, job running, nothing stored

    // Switching lookup off loads again as well. With the job still running, the missing row now
    // gives "notYet" instead of "looking".
    ASSERT_TRUE(finishLoads(pane, 1, [&] { pane.setLookupOn(false); }));
    EXPECT_EQ(pane.kind(), "notYet");
}

TEST(LyricsPane, APaneDestroyedDuringItsLoadIsLeftAlone) {
    HeldReads reads;
    reads.store("s", row("s", "found", std::nullopt, "words"));
    reads.hold("s");
    // On the heap, so that it can be destroyed in the middle of its load.
    auto pane = std::make_unique<LyricsPaneController>(reads.read());
    pane->setSongId(QStringLiteral("s"));
    pane->componentComplete();
    ASSERT_TRUE(reads.waitForReads("s", 1));
    // The read is parked on a pool thread at this point. Releasing it afterwards and then
    // processing events gives a late result the chance to arrive with no pane left.
    pane.reset();
    reads.releaseAll();
    QCoreApplication::processEvents();
    // The held read ended with the pane gone (the address sanitizer reports a late apply to
    // the freed model), and nothing read again for it.
    EXPECT_EQ(reads.reads("s"), 1);
    LyricsPaneController next(reads.read());
    next.setSongId(QStringLiteral("s"));
    ASSERT_TRUE(finishLoads(next, 1, [&] { next.componentComplete(); }));
    EXPECT_EQ(next.kind(), "plain") << "the next pane reads the song afresh";
}

TEST(LyricsPane, ReadsTheLibraryAndCopesWithoutALyricsTable) {
    const auto folder = test::makeTemporaryFolder("lyrics-pane");
    const std::string db = (folder / "library.db").string();
    {
        // Scoped so that the writer is gone before the panes read the file or the table is
        // dropped. It creates the database, as nothing else has written one here.
        DesktopLibraryWriter writer(db);
        LRCLIBRecord record;
        record.id = 7;
        record.trackName = "T";
        record.artistName = "A";
        record.syncedLyrics = "[00:01.00]<b>x</b><img src=\"http://127.0.0.1:9/p.png\">";
        writer.chooseLyrics("s1", record, 1700000000);
    }
    const struct {
        const char* name;
        // The song id is the same for all paths, so only the file decides. A path that cannot be
        // read must look like a song without a row, and its load must still finish.
        std::string path;
        const char* kind;
    } rows[] = {
        {"stored", db, "timed"},
        {"missing file", (folder / "none.db").string(), "notYet"},
        {"a folder, not a file", folder.string(), "notYet"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Declared before the pane, which is given a plain pointer to it.
        LibraryModel library(std::make_shared<DatabaseOwner>(r.path));
        LyricsPaneController pane;
        pane.setLibrary(&library);
        pane.setSongId(QStringLiteral("s1"));
        ASSERT_TRUE(finishLoads(pane, 1, [&] { pane.componentComplete(); }));
        EXPECT_EQ(pane.kind(), r.kind);
    }
    // The file stays valid and only the table goes. The same song showed timed lyrics before, so
    // "notYet" comes from the missing table.
    test::sqlRun(db, "DROP TABLE song_lyrics");
    LibraryModel library(std::make_shared<DatabaseOwner>(db));
    LyricsPaneController pane;
    pane.setLibrary(&library);
    pane.setSongId(QStringLiteral("s1"));
    ASSERT_TRUE(finishLoads(pane, 1, [&] { pane.componentComplete(); }));
    EXPECT_EQ(pane.kind(), "notYet");
}

} // namespace
} // namespace vorrata
