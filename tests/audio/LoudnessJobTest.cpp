/*
 * Runs loudness jobs over temporary song libraries and checks both what ends up in the database
 * and what progress is published. A test adds songs, makes the job and starts it; tasks the job
 * posts are queued and run on the test's own thread while it waits for a condition. Nothing posted
 * runs outside such a wait, so the job's counts can be read between waits. Each published change
 * is recorded as a snapshot, from which tests rebuild the order of events.
 */
#include "audio/LoudnessJob.h"

#include "audio/LoudnessFileMeasurer.h"
#include "base/Log.h"
#include "database/DatabaseOwner.h"
#include "database/LibraryDatabase.h"
#include "database/LoudnessSteps.h"
#include "support/AudioFixture.h"
#include "support/TestEnvironment.h"

#include "support/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>

namespace vorrata {
namespace {

using namespace std::chrono_literals;

// Stands in for the application's main thread: tasks posted from any thread run here, in
// order, while the test waits for something.
class OwnerLoop {
public:
    LoudnessJob::PostToOwner poster() {
        // The returned function keeps a pointer to this loop, so the loop must outlive every copy
        // of it.
        return [this](std::function<void()> task) {
            {
                // The lock covers only the push; it is released before the notify so that the
                // woken thread does not at once block on it.
                std::lock_guard lock(mMutex);
                mTasks.push_back(std::move(task));
            }
            mWake.notify_one();
        };
    }

    // Runs posted tasks until `condition` holds; false when it still fails after `timeout`.
    // The job measures on a thread of lowered priority, which a machine whose every core is busy
    // runs only now and then: the default leaves it time, still below the test runner's limit.
    bool runUntil(const std::function<bool()>& condition, std::chrono::seconds timeout = 1200s) {
        // One deadline for the whole call, not a fresh timeout for each task.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // The condition is checked before the first task and after each one, so tasks still queued
        // when it holds stay there for the next call.
        while (!condition()) {
            std::unique_lock lock(mMutex);
            // The predicate covers a task posted before the wait began, whose notify nobody heard,
            // as well as spurious wake-ups.
            if (!mWake.wait_until(lock, deadline, [this] { return !mTasks.empty(); })) {
                return false;
            }
            auto task = std::move(mTasks.front());
            mTasks.pop_front();
            // The task must run without the lock: if it posted another task, it would otherwise
            // block on the mutex this thread already holds.
            lock.unlock();
            task();
        }
        return true;
    }

private:
    std::mutex mMutex; // guards mTasks
    std::condition_variable mWake;
    std::deque<std::function<void()>> mTasks;
};

// The job's state at one published change. It is filled by position, and four of the fields share
// a type, so reordering them here without changing makeJob would silently swap counts.
struct Snapshot {
    bool isRunning;
    int64_t done;
    int64_t total;
    int64_t measured;
    int64_t pending;
};

// A song can be current and still have no values: that is how an unreadable file is stored. A song
// still waiting to be measured is not current.
struct StoredLoudness {
    std::optional<double> lufs;
    std::optional<double> peak;
    bool current;
};

// A library database in a temporary folder with songs whose files are copies of a few
// generated ones, and a job over it whose every published change is recorded.
class LoudnessJobTest : public testing::Test {
protected:
    LoudnessJobTest()
        : mFolder(test::makeTemporaryFolder("job")), mDatabase(mFolder / "library.db"),
          mOwner(mDatabase) {}

    void makeJob() {
        // The job works through a second DatabaseOwner on the same path, apart from the one the
        // fixture writes and reads with.
        mJob = std::make_unique<LoudnessJob>(std::make_shared<DatabaseOwner>(mDatabase),
                                             mLoop.poster());
        mJob->setOnChanged([this] {
            mHistory.push_back({mJob->isRunning(), mJob->done(), mJob->total(), mJob->measured(),
                                mJob->pending()});
        });
    }

    // Generates a file on the first call for a stem and format and reuses it afterwards, so a
    // hundred songs need only four encodes. The other audio settings are not compared, so one stem
    // must stand for one spec.
    std::filesystem::path sourceFile(const std::string& stem, const test::AudioSpec& audio) {
        auto file = mFolder / (stem + "." + audio.mFormat);
        if (!std::filesystem::exists(file)) {
            test::makeAudioFile(mFolder, stem, audio);
        }
        return file;
    }

    // Adds a song whose file is a copy of `source`, stamped with the copy's real size.
    std::filesystem::path addSong(const std::string& id, const std::filesystem::path& source) {
        auto file = mFolder / ("song-" + id + source.extension().string());
        // copy_file throws when the target exists, so an id can be added only once per extension.
        std::filesystem::copy_file(source, file);
        test::SongFixture song{.id = id};
        song.filePath = file.string();
        song.fileSize = static_cast<int64_t>(std::filesystem::file_size(file));
        mLibrary.write([&](WriteTransaction& tx) { test::insertSong(tx, song); });
        return file;
    }

    void execute(const std::string& sql) {
        mLibrary.write([&](WriteTransaction& tx) { tx.exec(sql); });
    }

    StoredLoudness stored(const std::string& id) {
        return mLibrary.read([&](ReadTransaction& tx) {
            // The test for a current measurement is the SQL from LoudnessSteps itself, so the
            // fixture holds no second copy of the rule that could drift.
            auto statement = tx.prepare("SELECT loudnessLufs, truePeakDb, " +
                                        LoudnessSteps::currentLoudnessSQL() +
                                        " AS current FROM songs WHERE id = ?");
            statement.bindAll(id);
            EXPECT_TRUE(statement.step());
            auto row = statement.row();
            return StoredLoudness{row.optional<double>("loudnessLufs"),
                                  row.optional<double>("truePeakDb"),
                                  row.get<int64_t>("current") == 1};
        });
    }

    // Runs one whole run and waits until the counts refreshed at its end have arrived.
    void runToEnd(int64_t expectedMeasured) {
        // This relies on isRunning() turning true within start(). On a second run measured() may
        // already equal the expected count, and the wait would otherwise end before the run began.
        // The ASSERT leaves only this helper, not the calling test.
        mJob->start();
        ASSERT_TRUE(mLoop.runUntil(
            [&] { return !mJob->isRunning() && mJob->measured() == expectedMeasured; }));
    }

    // Reduces the history to the values at which `measured` changed, without the zeros at the
    // start: 0, 0, 25, 25, 50 gives 25, 50.
    std::vector<int64_t> measuredSteps() const {
        std::vector<int64_t> steps;
        for (const auto& snapshot : mHistory) {
            if (steps.empty() ? snapshot.measured != 0 : snapshot.measured != steps.back()) {
                steps.push_back(snapshot.measured);
            }
        }
        return steps;
    }

    // The order of these members matters: the database path is built from the folder, the owner
    // opens that path, and the reference is taken from the owner.
    std::filesystem::path mFolder;
    std::filesystem::path mDatabase;
    DatabaseOwner mOwner;
    LibraryDatabase& mLibrary = mOwner.database();
    OwnerLoop mLoop; // outlives the job, which may post until it is destroyed
    std::unique_ptr<LoudnessJob> mJob;
    std::vector<Snapshot> mHistory;
};

TEST_F(LoudnessJobTest, MeasuresEverySongAndReportsProgressAsItGoes) {
    const test::AudioSpec formats[] = {
        test::AudioSpec().format("flac").seconds(1.0).tone(440, 0.5),
        test::AudioSpec().format("mp3").seconds(1.0).tone(440, 0.5),
        test::AudioSpec().format("m4a").seconds(1.0).tone(440, 0.5).channels(1),
        test::AudioSpec().format("wav").seconds(1.0).tone(440, 0.5).sampleRate(48000),
    };
    const std::string formatOf[] = {".flac", ".mp3", ".m4a", ".wav"};
    for (int i = 0; i < 100; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "s%03d", i);
        // Songs rotate through the four formats, so s000 to s003 are one of each; the comparison
        // with formatOf below depends on that.
        addSong(id, sourceFile("source" + std::to_string(i % 4), formats[i % 4]));
    }
    makeJob();

    runToEnd(100);

    EXPECT_EQ(mJob->total(), 100);
    EXPECT_EQ(mJob->done(), 100);
    EXPECT_EQ(mJob->pending(), 0);
    std::vector<int64_t> doneSteps;
    for (const auto& snapshot : mHistory) {
        if (snapshot.done != (doneSteps.empty() ? 0 : doneSteps.back())) {
            doneSteps.push_back(snapshot.done);
        }
    }
    // One published step per song: `done` goes 1, 2, 3 up to 100 without a jump, while `measured`
    // moves in batches.
    ASSERT_EQ(doneSteps.size(), 100u);
    for (size_t i = 0; i < doneSteps.size(); ++i) {
        EXPECT_EQ(doneSteps[i], static_cast<int64_t>(i) + 1);
    }
    // Counted after the 25th, 50th and 75th save while running (a save or two more may have
    // landed by then) and at the 100th; the final count changes nothing.
    auto steps = measuredSteps();
    ASSERT_EQ(steps.size(), 4u);
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_GE(steps[i], 25 * static_cast<int64_t>(i + 1));
        EXPECT_LE(steps[i], 25 * static_cast<int64_t>(i + 1) + 2);
    }
    for (int i = 0; i < 4; ++i) {
        const std::string id = "s00" + std::to_string(i);
        SCOPED_TRACE(id);
        auto song = stored(id);
        EXPECT_TRUE(song.current);
        auto measured = LoudnessFileMeasurer::measure(mFolder / ("song-" + id + formatOf[i]));
        // SQLite stores a REAL as an 8-byte double, so the values come back unchanged and can be
        // compared exactly.
        EXPECT_EQ(song.lufs, measured.integratedLufs);
        EXPECT_EQ(song.peak, measured.truePeakDb);
    }

    // A rescan that saw new times or sizes makes just those songs stale.
    execute("UPDATE songs SET lastModified = lastModified + 1000 WHERE id IN ('s010', 's020')");
    execute("UPDATE songs SET fileSize = fileSize + 1 WHERE id = 's030'");
    mHistory.clear();
    runToEnd(100);
    // Two songs are stale by time and one by size. The run covers just these three, while
    // measured() counts the whole library and is back at 100.
    EXPECT_EQ(mJob->total(), 3);
    EXPECT_EQ(mJob->done(), 3);
    EXPECT_TRUE(stored("s010").current);
    EXPECT_TRUE(stored("s030").current);
}

TEST_F(LoudnessJobTest, KeepsMissingFilesPendingAndStoresUnreadableOnesWithoutValues) {
    auto tone = sourceFile("tone", test::AudioSpec().format("flac").seconds(1.0));
    addSong("good1", tone);
    addSong("good2", tone);
    // The row is inserted first and its file deleted afterwards, so the library still lists a song
    // that is not there.
    std::filesystem::remove(addSong("gone", tone));
    auto corrupt = mFolder / "corrupt.mp3";
    std::ofstream(corrupt) << std::string(5000, 'x');
    addSong("corrupt", corrupt);
    // In SQL, NULL = NULL is not true, so a plain comparison of times would never see this song as
    // current.
    execute("UPDATE songs SET lastModified = NULL WHERE id = 'good2'");
    makeJob();

    runToEnd(3);

    // `done` counts the missing file as well, while `measured` stops at 3: the two good songs and
    // the corrupt one.
    EXPECT_EQ(mJob->done(), 4);
    EXPECT_EQ(mJob->pending(), 1);
    EXPECT_TRUE(stored("good2").current);
    auto unreadable = stored("corrupt");
    // Being current without values keeps the corrupt file out of the next run, whose total is 1.
    EXPECT_TRUE(unreadable.current);
    EXPECT_FALSE(unreadable.lufs);
    EXPECT_FALSE(unreadable.peak);
    EXPECT_FALSE(stored("gone").current);

    runToEnd(3);
    EXPECT_EQ(mJob->total(), 1); // only the missing file is tried again
}

TEST_F(LoudnessJobTest, LogsAFailedSaveAndKeepsTheSongPending) {
    auto tone = sourceFile("tone", test::AudioSpec().format("flac").seconds(1.0));
    for (const char* id : {"a", "refused", "c"}) {
        addSong(id, tone);
    }
    // The trigger aborts an update that sets loudnessVersion on this one row, so that save fails
    // while those of the other songs go through.
    execute("CREATE TRIGGER refuse BEFORE UPDATE OF loudnessVersion ON songs"
            " WHEN NEW.id = 'refused' BEGIN SELECT RAISE(ABORT, 'disk on fire'); END");
    LogCapture log;
    makeJob();

    runToEnd(2);

    // The failed song still counts as done, and the run carries on to its end with the other two
    // saved.
    EXPECT_EQ(mJob->done(), 3);
    EXPECT_EQ(mJob->pending(), 1);
    EXPECT_FALSE(stored("refused").current);
    EXPECT_TRUE(log.contains("[LoudnessJob] save failed for refused: "));
    EXPECT_TRUE(log.contains("disk on fire"));
}

TEST_F(LoudnessJobTest, StopsPromptlyWhenCancelledAndLeavesTheRestForTheNextRun) {
    // Long files: a measurement that ignored the stop would run on for seconds and save.
    auto longFile = sourceFile(
        "long", test::AudioSpec().format("flac").seconds(900).sampleRate(8000).channels(1));
    for (int i = 0; i < 20; ++i) {
        addSong("long" + std::to_string(i), longFile);
    }
    makeJob();

    mJob->start();
    // Waits until the run has its list of songs, so that the cancel lands in a run with work left.
    ASSERT_TRUE(mLoop.runUntil([&] { return mJob->total() == 20; }));
    mJob->cancel();
    ASSERT_TRUE(mLoop.runUntil([&] { return !mJob->isRunning(); }, 60s));

    // A few songs may be counted before the stop takes hold, but 20 pending and 0 measured below
    // show that none was stored.
    EXPECT_LE(mJob->done(), 3);
    // The counts may be refreshed only after isRunning() has turned false, so they need a wait of
    // their own.
    ASSERT_TRUE(mLoop.runUntil([&] { return mJob->pending() == 20; }));
    EXPECT_EQ(mJob->measured(), 0);

    mJob->start();
    ASSERT_TRUE(mLoop.runUntil([&] { return mJob->total() == 20; }));
    mJob->cancel();
    ASSERT_TRUE(mLoop.runUntil([&] { return !mJob->isRunning(); }, 60s));
}

TEST_F(LoudnessJobTest, StartingWhileRunningStartsNoSecondRun) {
    auto tone = sourceFile("tone", test::AudioSpec().format("flac").seconds(1.0));
    addSong("a", tone);
    addSong("b", tone);
    makeJob();

    mJob->start();
    mJob->start();
    ASSERT_TRUE(mLoop.runUntil([&] { return !mJob->isRunning() && mJob->measured() == 2; }));

    int runs = 0;
    bool wasRunning = false;
    for (const auto& snapshot : mHistory) {
        // Counts the changes from idle to running: states 1, 1, 0 give one run, and 1, 0, 1, 0
        // would give two.
        runs += snapshot.isRunning && !wasRunning;
        wasRunning = snapshot.isRunning;
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(mJob->done(), 2);
}

TEST_F(LoudnessJobTest, EndsAtOnceWithNothingToDo) {
    const struct {
        const char* name;
        std::filesystem::path database;
    } rows[] = {
        {"empty library", mDatabase},
        {"database cannot be opened", mFolder / "corrupt.mp3" / "library.db"},
    };
    // A regular file stands where the second row's path needs a folder, so no database can be
    // opened beneath it.
    std::ofstream(mFolder / "corrupt.mp3") << "not a folder";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the job, so it is destroyed after it and the job's poster stays valid.
        OwnerLoop loop;
        LoudnessJob job(std::make_shared<DatabaseOwner>(row.database), loop.poster());

        job.start();
        // No posted task has run yet, so start() itself must set this, even when there is nothing
        // to measure.
        EXPECT_TRUE(job.isRunning());
        ASSERT_TRUE(loop.runUntil([&] { return !job.isRunning(); }));
        EXPECT_EQ(job.total(), 0);
        EXPECT_EQ(job.done(), 0);
        EXPECT_EQ(job.measured(), 0);
        EXPECT_EQ(job.pending(), 0);
    }
}

} // namespace
} // namespace vorrata
