/*
 * Runs metadata edits through the runner against a scanned library in a private home and checks
 * that the database, the file's tags and the model's reload follow one another. One test pairs the
 * recording tag writer with a mutex-guarded event list to check this order and what a failing step
 * leaves behind. The other uses the real tag writer and reads the audio files back. Both scan and
 * reload before they look up a track, because edits are addressed by track id.
 */
#include "LibraryModelTestSupport.h"

#include "base/Log.h"
#include "media/AudioTagWriter.h"
#include "support/Process.h"

#include <algorithm>
#include <stdexcept>

namespace vorrata {
namespace {

using test::await;

class LibraryModelRunner : public test::LibraryModelTest {
protected:
    // Called from the step, the tag writer's hook and the reload signal, which need not share a
    // thread.
    void record(const std::string& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    std::vector<std::string> recorded() {
        std::lock_guard lock(mutex);
        return events;
    }
    // Expects the title to be among the loaded tracks. Callers copy or compare the id at once, so
    // nobody holds the reference across a reload.
    const Track& track(const LibraryModel& model, const std::string& title) {
        const auto& tracks = model.tracks();
        return *std::find_if(tracks.begin(), tracks.end(),
                             [&](const Track& t) { return t.title == title; });
    }

    std::mutex mutex;
    std::vector<std::string> events; // guarded by mutex
};

TEST_F(LibraryModelRunner, WritesTheDatabaseThenTheTagsThenReloads) {
    test::song(music, "a", "One", "Ann", "Alb");
    test::song(music, "b", "Two", "Ann", "Alb");
    test::scanInto(music);
    auto modelRoads = makeLibrary();
    LibraryModel* model = &modelRoads->library;
    await(model->reload());
    // Hook and signal are connected after the first reload, so that reload does not appear among
    // the events.
    tagWriter.onWrite = [this] { record("tags"); };
    QObject::connect(model, &LibraryModel::reloadTokenChanged, [this] { record("reload"); });
    const std::string one = track(*model, "One").id;

    MetadataEdit edit = *await(modelRoads->runner.editFields(one));
    edit.title = "One, edited";
    EXPECT_EQ(await(modelRoads->runner.writeAndReload([&](MetadataRunner::MetadataStores& stores) {
                  stores.metadata.applyMetadataEdit(one, edit);
                  record("database");
              })),
              std::nullopt);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"database", "tags", "reload"}));
    ASSERT_EQ(tagWriter.writes().size(), 1u);
    EXPECT_EQ(tagWriter.writes()[0].title, "One, edited");
    EXPECT_EQ(track(*model, "One, edited").id, one);

    // A step that fails leaves its flagged song for the next runner and still reloads.
    LogCapture capture;
    const std::string two = track(*model, "Two").id;
    MetadataEdit second = *await(modelRoads->runner.editFields(two));
    second.title = "Two, edited";
    EXPECT_EQ(await(modelRoads->runner.writeAndReload([&](MetadataRunner::MetadataStores& stores) {
                  // The edit is applied before the throw, so it is already stored when the step
                  // fails.
                  stores.metadata.applyMetadataEdit(two, second);
                  throw std::runtime_error("the step broke");
              })),
              std::optional<std::string>("the step broke"))
        << "the caller learns of the failure";
    EXPECT_TRUE(capture.contains("[LibraryModel] metadata edit failed: the step broke"));
    EXPECT_EQ(tagWriter.writes().size(), 1u) << "no tag stage after a failed step";
    // The first reload, the first edit and the failed step each add one: 1 + 1 + 1 = 3.
    EXPECT_EQ(model->reloadToken(), 3);
    // This step changes nothing, so the second tag write can only come from the edit that the
    // failed step left behind.
    await(modelRoads->runner.writeAndReload([](MetadataRunner::MetadataStores&) {}));
    ASSERT_EQ(tagWriter.writes().size(), 2u);
    EXPECT_EQ(tagWriter.writes()[1].title, "Two, edited");
}

TEST_F(LibraryModelRunner, TrackEditsReachRealMp3AndFlacFiles) {
    const auto mp3 = test::song(music, "m", "Mp3 song", "Ann", "Alb", "2001", "mp3");
    const auto flac = test::song(music, "f", "Flac song", "Ann", "Alb", "2001", "flac");
    test::scanInto(music);
    AudioTagWriter realWriter;
    // Built by hand because makeLibrary would pass the recording tag writer, which leaves the
    // files untouched.
    test::LibraryRoads modelRoads(LibraryPaths::databaseFile().string(), realWriter, trash,
                       [] { return int64_t{1700000000000}; });
    LibraryModel& model = modelRoads.library;
    await(model.reload());
    for (const char* title : {"Mp3 song", "Flac song"}) {
        SCOPED_TRACE(title);
        const std::string id = track(model, title).id;
        MetadataEdit edit = *await(modelRoads.runner.editFields(id));
        edit.title = std::string(title) + " renamed";
        edit.genre = "Test Genre";
        await(modelRoads.runner.saveTrackEdit(id, edit, std::nullopt));
    }
    for (const auto& [file, title] :
         {std::pair{mp3, "Mp3 song renamed"}, std::pair{flac, "Flac song renamed"}}) {
        SCOPED_TRACE(file.string());
        // A separate process reads the audio file itself, so the title stored in the database
        // cannot satisfy the checks.
        const auto read = test::runProcess({VORRATA_TAG_TOOL, "read", file.string()});
        ASSERT_EQ(read.exitCode, 0) << read.output;
        EXPECT_NE(read.output.find(title), std::string::npos) << read.output;
        EXPECT_NE(read.output.find("Test Genre"), std::string::npos) << read.output;
    }
    EXPECT_EQ(DesktopLibraryWriter().pendingTagWrites().size(), 0u) << "both writes recorded";
}

} // namespace
} // namespace vorrata
