/*
 * Checks how an album's image file is found, how it becomes base64 thumbnail text that is kept in
 * a cache, and how a size in points becomes a pixel size. The tests build temporary folders of
 * dummy files with set modification times and give each run its own cache, so no entry passes from
 * one test to the next. Three tests pass a maker that counts its calls; two run the real maker on
 * images that ffmpeg writes, so ffmpeg must be installed.
 */
#include "library/AlbumThumbs.h"

#include "base/Base64.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>

namespace vorrata {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// JPEG start bytes followed by plain words: no picture, yet accepted, because a maker's answer is
// judged by its base64 form, size and first bytes.
const std::string kThumb = base64Encode(std::string("\xFF\xD8\xFF\xE0 tiny jpeg"));

// Files start at least an hour in the past, so a test can make one the newest by setting its time
// to now. An age of 10min gives a file 70 minutes old and 5min one of 65, so the order does not
// hang on how fast they are written.
fs::path makeFile(const fs::path& path, fs::file_time_type::duration age = 0s) {
    std::ofstream(path) << "image";
    fs::last_write_time(path, fs::file_time_type::clock::now() - 1h - age);
    return path;
}

// Counts calls and answers with a fixed text.
struct CountingMaker {
    std::optional<std::string> answer = kThumb;
    int calls = 0;
    // The returned function holds a pointer to this object, so the object must outlive it and stay
    // in place. Makers taken from one object share its count.
    AlbumThumbs::Maker maker() {
        return [this](const fs::path&) {
            ++calls;
            return answer;
        };
    }
};

TEST(AlbumThumbs, FindsTheAlbumsImageFile) {
    const auto folder = test::makeTemporaryFolder("art");
    const auto old = makeFile(folder / "abc.jpg", 10min);
    const auto newer = makeFile(folder / "abc-2.png", 5min);
    // Newer than both real matches, so it would win if "abc" were taken as a mere prefix. The next
    // two would win if a leading dot or a match inside the name counted.
    makeFile(folder / "abcd.jpg");
    makeFile(folder / ".abc.jpg");
    makeFile(folder / "x-abc.jpg");
    const auto chosen = makeFile(test::makeTemporaryFolder("elsewhere") / "cover.png", 1000min);

    // An existing chosen path wins although it is older and lies in another folder. If it is gone,
    // empty or absent, the newest match in the folder is taken.
    EXPECT_EQ(AlbumThumbs::imageURL("abc", chosen.string(), folder), chosen);
    EXPECT_EQ(AlbumThumbs::imageURL("abc", (folder / "gone.png").string(), folder), newer);
    EXPECT_EQ(AlbumThumbs::imageURL("abc", "", folder), newer);
    EXPECT_EQ(AlbumThumbs::imageURL("abc", std::nullopt, folder), newer);
    EXPECT_EQ(AlbumThumbs::imageURL("", std::nullopt, folder), std::nullopt);
    EXPECT_EQ(AlbumThumbs::imageURL("zzz", std::nullopt, folder), std::nullopt);
    EXPECT_EQ(AlbumThumbs::imageURL("abc", std::nullopt, folder / "missing"), std::nullopt);
    // Touching the older file reverses the result, so the time decides and not the name.
    fs::last_write_time(old, fs::file_time_type::clock::now());
    EXPECT_EQ(AlbumThumbs::imageURL("abc", std::nullopt, folder), old);
}

TEST(AlbumThumbs, ThumbnailIsMadeOncePerFileVersion) {
    const auto folder = test::makeTemporaryFolder("art");
    const auto file = makeFile(folder / "abc.jpg");
    AlbumThumbs::Cache cache;
    CountingMaker counting;

    EXPECT_EQ(AlbumThumbs::thumbnail("abc", std::nullopt, folder, counting.maker(), cache), kThumb);
    EXPECT_EQ(AlbumThumbs::thumbnail("abc", std::nullopt, folder, counting.maker(), cache), kThumb);
    EXPECT_EQ(counting.calls, 1);

    // A rewritten image has a new modification time and so a new key.
    fs::last_write_time(file, fs::file_time_type::clock::now());
    EXPECT_EQ(AlbumThumbs::thumbnail("abc", std::nullopt, folder, counting.maker(), cache), kThumb);
    EXPECT_EQ(counting.calls, 2);
    // Without an image file the maker is not asked, so the count stays at 2.
    EXPECT_EQ(AlbumThumbs::thumbnail("nothing", std::nullopt, folder, counting.maker(), cache),
              std::nullopt);
    EXPECT_EQ(counting.calls, 2);
}

TEST(AlbumThumbs, RejectedMakerResultsAreNeitherReturnedNorCached) {
    const auto folder = test::makeTemporaryFolder("art");
    makeFile(folder / "abc.jpg");
    // No answer, text that is not base64, valid base64 with PNG start bytes, and 65537 bytes, one
    // past the limit.
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>{}, std::optional<std::string>{"not base64!"},
          std::optional<std::string>{base64Encode("\x89PNG not a jpeg")},
          std::optional<std::string>{base64Encode(std::string(65537, '\xFF'))}}) {
        // The last answer is 87384 characters long, so the trace shows just its start.
        SCOPED_TRACE(answer.value_or("(nothing)").substr(0, 20));
        AlbumThumbs::Cache cache;
        CountingMaker counting{.answer = answer};
        EXPECT_EQ(AlbumThumbs::thumbnail("abc", std::nullopt, folder, counting.maker(), cache),
                  std::nullopt);
        EXPECT_EQ(cache.size(), 0u);
    }
}

TEST(AlbumThumbs, FullCacheIsEmptiedBeforeTheNextEntry) {
    const auto folder = test::makeTemporaryFolder("art");
    makeFile(folder / "abc.jpg");
    AlbumThumbs::Cache cache;
    for (size_t i = 0; i < AlbumThumbs::Cache::kCapacity; ++i) {
        cache.store("key" + std::to_string(i), "x");
    }
    // Filling the cache exactly to its capacity drops nothing yet.
    ASSERT_EQ(cache.size(), 500u);
    CountingMaker counting;
    EXPECT_EQ(AlbumThumbs::thumbnail("abc", std::nullopt, folder, counting.maker(), cache), kThumb);
    // The 501st entry clears all 500 before it goes in; the oldest is not merely replaced.
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.find("key0"), std::nullopt);
}

TEST(AlbumThumbs, DefaultMakerTurnsARealImageIntoAThumbnail) {
    const auto folder = test::makeTemporaryFolder("art");
    const auto png = folder / "abc.png";
    const auto made = test::runProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                        "testsrc2=size=640x480", "-frames:v", "1", png.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    AlbumThumbs::Cache cache;
    auto text =
        AlbumThumbs::thumbnail("abc", std::nullopt, folder, AlbumThumbs::makeThumbnail, cache);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(cache.size(), 1u);
}

TEST(AlbumThumbs, DefaultMakerRefusesAFormatOutsideTheAllowList) {
    // A TIFF named like a cover, as an odd tag picture would be stored: readable by the image
    // plugins, but never decoded for a thumbnail.
    const auto folder = test::makeTemporaryFolder("art");
    const auto tiff = folder / "abc.jpg";
    // From a name ending in .jpg ffmpeg would pick its JPEG encoder, so the format and codec are
    // named outright.
    const auto made =
        test::runProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x48",
                          "-frames:v", "1", "-f", "image2", "-c:v", "tiff", tiff.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    AlbumThumbs::Cache cache;
    EXPECT_EQ(
        AlbumThumbs::thumbnail("abc", std::nullopt, folder, AlbumThumbs::makeThumbnail, cache),
        std::nullopt);
    EXPECT_EQ(cache.size(), 0u);
}

// Points times scale goes up to the next multiple of 128: 65 at 2 is 130 and gives 256, while 64
// at 2 is exactly 128 and stays. Zero, negative and NaN input gives the smallest size, 128, and a
// huge one stops at kMaxPixelSize.
TEST(AlbumThumbs, PixelSizeRoundsDevicePixelsUpToMultiplesOf128) {
    static const struct {
        double points;
        double scale;
        int64_t pixels;
    } rows[] = {
        {40, 2, 128},
        {64, 2, 128},
        {65, 2, 256},
        {100, 2, 256},
        {100, 1, 128},
        {300, 1, 384},
        {0, 2, 128},
        {100, 0.5, 128},
        {64.01, 2, 256},
        {128, 1, 128},
        {129, 1, 256},
        {1e12, 2, AlbumThumbs::kMaxPixelSize},
        {std::nan(""), 2, 128},
        {-5, 2, 128},
        {100, std::nan(""), 128},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.points) + " at " + std::to_string(row.scale));
        EXPECT_EQ(AlbumThumbs::pixelSize(row.points, row.scale), row.pixels);
    }
}

} // namespace
} // namespace vorrata
