/*
 * Checks how the playback queue is written as JSON next to the library database and how it comes
 * back. Saving turns a stored value into the file, loading parses that file back into an equal
 * value, and restoring goes further by matching the saved ids against library tracks. The tests
 * cover the exact bytes written, the removal of the file for an empty queue, failed writes, and a
 * table of hand-written files that must be repaired or refused.
 */
#include "playback/PlaybackStateStore.h"

#include "base/Log.h"
#include "support/FileBytes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>

namespace vorrata {
namespace {

// Sets just the id and title and leaves the other fields value-initialised, because restoring
// matches on the id and the title tells apart two tracks that share one.
Track track(const std::string& id, const std::string& title = "") {
    Track t{};
    t.id = id;
    t.title = title;
    return t;
}

// The folder must stay declared before the store, since members are initialised in declaration
// order and the store's path is built from it.
struct StoreInFolder {
    std::filesystem::path folder = test::makeTemporaryFolder();
    PlaybackStateStore store{folder / "library.sqlite"};

    // Bypasses save, so a test can supply text that save would not produce. The temporary stream
    // replaces the old content and closes at the end of the statement, so a read right after it
    // sees the whole text.
    void writeRaw(const std::string& text) const { std::ofstream(store.path()) << text; }
};

TEST(PlaybackStateStore, SavesTheExactKeysBesideTheDatabase) {
    StoreInFolder s;
    EXPECT_EQ(s.store.path(), s.folder / "playback_state.json");
    StoredPlayback value{{"a", "b", "a"}, 2, 12.5, true, "ALL", "PLAYLIST", "p1"};
    s.store.save(value);
    // Compares bytes, not parsed values, so a renamed key, a different key order or added
    // whitespace fails here even if loading still copes with it.
    EXPECT_EQ(test::readBytes(s.store.path()),
              R"({"songIds":["a","b","a"],"index":2,"positionSec":12.5,"shuffle":true,)"
              R"("repeatMode":"ALL","contextType":"PLAYLIST","contextId":"p1"})");
    EXPECT_EQ(s.store.load(), value);

    // Without a context id the key is left out entirely, and loading must turn its absence back
    // into nullopt.
    StoredPlayback noContext{{"a"}, 0, 0.0, false, "OFF", "SONG", std::nullopt};
    s.store.save(noContext);
    EXPECT_EQ(test::readBytes(s.store.path()).find("contextId"), std::string::npos);
    EXPECT_EQ(s.store.load(), noContext);
}

TEST(PlaybackStateStore, EmptyQueueRemovesTheFile) {
    StoreInFolder s;
    s.store.save({{"a"}, 0, 1.0, false, "OFF", "SONG", std::nullopt});
    // Proves there is a file to remove; otherwise the check after the empty save could pass
    // without any removal.
    ASSERT_TRUE(std::filesystem::exists(s.store.path()));
    s.store.save({{}, 0, 1.0, false, "OFF", "SONG", std::nullopt});
    EXPECT_FALSE(std::filesystem::exists(s.store.path()));
    s.store.clear(); // no file: nothing happens, nothing is logged
    EXPECT_FALSE(s.store.load().has_value());
}

TEST(PlaybackStateStore, FailedSavesAreLoggedAndKeepTheEarlierFile) {
    {
        SCOPED_TRACE("data folder missing");
        // The parent folder exists but "gone" is never created, so the write has nowhere to go,
        // and save must not create the folder itself.
        auto missing = test::makeTemporaryFolder() / "gone";
        PlaybackStateStore store(missing / "library.sqlite");
        LogCapture capture;
        store.save({{"a"}, 0, 1.0, false, "OFF", "SONG", std::nullopt});
        EXPECT_TRUE(capture.contains("[PlaybackStateStore] save failed: "));
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
    {
        SCOPED_TRACE("position not a finite number");
        StoreInFolder s;
        s.store.save({{"a"}, 0, 1.0, false, "OFF", "SONG", std::nullopt});
        const auto before = test::readBytes(s.store.path());
        LogCapture capture;
        // JSON has no way to write NaN, so this save must fail. It queues "b" where the file holds
        // "a", so even a partly replaced file would differ from the earlier bytes.
        s.store.save({{"b"},
                      0,
                      std::numeric_limits<double>::quiet_NaN(),
                      false,
                      "OFF",
                      "SONG",
                      std::nullopt});
        EXPECT_TRUE(capture.contains("[PlaybackStateStore] save failed: "));
        EXPECT_EQ(test::readBytes(s.store.path()), before);
    }
}

// Separates what is repaired from what is refused. Unknown ids are dropped, an index outside the
// list becomes 0, unknown repeat text (lower-case "all" included) becomes Off, and an album
// without its id becomes the songs context. A wrong type, a missing required key, broken JSON or a
// queue with no known id restores nothing.
TEST(PlaybackStateStore, RestoreResolvesTheSavedQueueAgainstTheLibrary) {
    const std::vector<Track> library{track("a", "first a"), track("b"), track("c"),
                                     track("a", "second a")};
    struct Row {
        const char* name;
        const char* json;
        std::vector<std::string> ids; // empty: nothing restored
        // Index into the restored tracks, not seconds. It follows the current id: with a, x, b
        // saved at index 2, "b" is current and lands at 1 once "x" is dropped; with a, b, a at
        // index 2, "a" is current and its first place is 0.
        int64_t position;
        RepeatMode repeat;
        PlaybackContext context;
    } rows[] = {
        {"unknown ids are dropped",
         R"({"songIds":["a","x","b"],"index":2,"positionSec":4.5,"shuffle":false,"repeatMode":"OFF","contextType":"SONG"})",
         {"a", "b"},
         1,
         RepeatMode::Off,
         PlaybackContext::songs()},
        {"a repeated current id picks its first place",
         R"({"songIds":["a","b","a"],"index":2,"positionSec":0,"shuffle":true,"repeatMode":"ALL","contextType":"ALBUM","contextId":"al"})",
         {"a", "b", "a"},
         0,
         RepeatMode::All,
         PlaybackContext::album("al")},
        {"index below the list",
         R"({"songIds":["a","b","c"],"index":-1,"positionSec":0,"shuffle":false,"repeatMode":"ONE","contextType":"PLAYLIST","contextId":"p"})",
         {"a", "b", "c"},
         0,
         RepeatMode::One,
         PlaybackContext::playlist("p")},
        {"index past the list",
         R"({"songIds":["a","b","c"],"index":9,"positionSec":0,"shuffle":false,"repeatMode":"all","contextType":"ALBUM","contextId":null})",
         {"a", "b", "c"},
         0,
         RepeatMode::Off,
         PlaybackContext::songs()},
        {"album without its id, unknown repeat text, an extra key",
         R"({"songIds":["c"],"index":0,"positionSec":1,"shuffle":false,"repeatMode":"ON","contextType":"ALBUM","extra":[1,2]})",
         {"c"},
         0,
         RepeatMode::Off,
         PlaybackContext::songs()},
        {"index written as a string",
         R"({"songIds":["a"],"index":"0","positionSec":0,"shuffle":false,"repeatMode":"OFF","contextType":"SONG"})",
         {},
         0,
         RepeatMode::Off,
         PlaybackContext::songs()},
        {"a required key missing",
         R"({"songIds":["a"],"index":0,"shuffle":false,"repeatMode":"OFF","contextType":"SONG"})",
         {},
         0,
         RepeatMode::Off,
         PlaybackContext::songs()},
        {"context id of the wrong type",
         R"({"songIds":["a"],"index":0,"positionSec":0,"shuffle":false,"repeatMode":"OFF","contextType":"ALBUM","contextId":7})",
         {},
         0,
         RepeatMode::Off,
         PlaybackContext::songs()},
        {"no saved id in the library",
         R"({"songIds":["x","y"],"index":0,"positionSec":0,"shuffle":false,"repeatMode":"OFF","contextType":"SONG"})",
         {},
         0,
         RepeatMode::Off,
         PlaybackContext::songs()},
        {"empty queue",
         R"({"songIds":[],"index":0,"positionSec":0,"shuffle":false,"repeatMode":"OFF","contextType":"SONG"})",
         {},
         0,
         RepeatMode::Off,
         PlaybackContext::songs()},
        {"not JSON", "{\"songIds\":[", {}, 0, RepeatMode::Off, PlaybackContext::songs()},
        {"not an object", "[1,2]", {}, 0, RepeatMode::Off, PlaybackContext::songs()},
    };
    // Shared by all rows, which works because each row overwrites the file before restoring.
    StoreInFolder s;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        s.writeRaw(row.json);
        auto restored = s.store.restore(library);
        // For a refused file the row's other columns are mere fillers, so they are not compared.
        if (row.ids.empty()) {
            EXPECT_FALSE(restored.has_value());
            continue;
        }
        // Must be an ASSERT, as the lines below dereference the optional.
        ASSERT_TRUE(restored.has_value());
        std::vector<std::string> ids;
        for (const auto& t : restored->tracks) {
            ids.push_back(t.id);
            if (t.id == "a") {
                EXPECT_EQ(t.title, "first a") << "the first library track of an id wins";
            }
        }
        EXPECT_EQ(ids, row.ids);
        EXPECT_EQ(restored->position, row.position);
        EXPECT_EQ(restored->repeat, row.repeat);
        EXPECT_EQ(restored->context, row.context);
    }
    // The last row leaves its file behind, so it has to go before the case without a file can be
    // tested.
    std::filesystem::remove(s.store.path());
    EXPECT_FALSE(s.store.restore(library).has_value()) << "no file";
}

TEST(PlaybackStateStore, RepeatModeTextsRoundTrip) {
    for (auto mode : {RepeatMode::Off, RepeatMode::All, RepeatMode::One}) {
        EXPECT_EQ(repeatModeFromStored(storedText(mode)), mode);
    }
    // Pins the literal text as well, because a round trip alone would still pass if both
    // directions changed together, while files already saved with "ONE" would no longer be
    // understood.
    EXPECT_EQ(storedText(RepeatMode::One), "ONE");
}

} // namespace
} // namespace vorrata
