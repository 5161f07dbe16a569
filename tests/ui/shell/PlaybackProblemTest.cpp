#include "ui/shell/PlaybackProblem.h"

#include "support/ScopedHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

Track song(const std::string& id, const std::filesystem::path& file) {
    Track track{};
    track.id = id;
    track.title = id;
    track.filePath = file.string();
    return track;
}

std::vector<std::string> pathsOf(const std::vector<Track>& tracks) {
    std::vector<std::string> paths;
    for (const Track& track : tracks) {
        paths.push_back(track.filePath);
    }
    return paths;
}

// After a refresh from the missing-file notice, the queue plays on from the song that failed
// with each song where the library now finds it, when its file is there; a song still missing,
// or gone from the library, plays nothing.
TEST(PlaybackProblem, ARefreshPlaysOnFromTheFailedSongWhereTheLibraryFoundIt) {
    test::ScopedHome home;
    const auto before = home.path() / "Album";
    const auto after = home.path() / "Album (2009)";
    std::filesystem::create_directories(after);
    for (const char* name : {"a.flac", "b.flac"}) {
        std::ofstream(after / name) << "audio";
    }
    const std::vector<Track> queue = {song("A", before / "a.flac"), song("B", before / "b.flac"),
                                      song("X", home.path() / "x.flac")};
    const std::vector<Track> library = {song("B", after / "b.flac"), song("A", after / "a.flac"),
                                        song("Y", home.path() / "y.flac")};

    const std::optional<RenewedQueue> renewed = renewedQueue(queue, library, "B");
    ASSERT_TRUE(renewed.has_value());
    EXPECT_EQ(renewed->index, 1);
    EXPECT_EQ(pathsOf(renewed->tracks),
              (std::vector<std::string>{(after / "a.flac").string(), (after / "b.flac").string(),
                                        (home.path() / "x.flac").string()}));

    // Played from a queue that has let it go since: it plays on its own.
    const std::optional<RenewedQueue> alone = renewedQueue({queue[0]}, library, "B");
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(pathsOf(alone->tracks), (std::vector<std::string>{(after / "b.flac").string()}));

    struct Case {
        const char* name;
        const char* failed;
    };
    for (const Case& c : {Case{"its file still missing", "Y"}, Case{"gone from the library", "X"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(renewedQueue(queue, library, c.failed).has_value());
    }
}

} // namespace
} // namespace vorrata
