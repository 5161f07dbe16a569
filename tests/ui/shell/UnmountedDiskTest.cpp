// Disks mounted inside a music folder, unplugged and plugged in again, as a desktop's automounter
// does it under /media/<user>: real mounts, in a mount namespace of the test's own. Runs through
// tests/support/private-mounts; elsewhere it skips.
#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "database/SettingsStore.h"
#include "support/AudioFixture.h"
#include "support/OutsideFolder.h"
#include "support/QtPrinters.h"
#include "support/ScopedHome.h"
#include "support/TestDisk.h"
#include "MusicFolderTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace vorrata {
namespace {

using test::answer;
using test::refreshAndWait;
using test::songsAsStored;

// Only the folder that holds the disks is a music folder, as /media/<user> is; in it a plain
// folder with a song of its own, and the disk DISK with five songs, two of them favourites and
// one in a playlist.
struct MediaFolder {
    test::ScopedHome home;
    test::OutsideFolder media{"media"};
    test::OutsideFolder store{"store"};
    test::TestDisk disk{store.path()};
    std::filesystem::path mountPoint = media.path() / "DISK";

    std::optional<test::LibrarySettings> settings;

    MediaFolder() {
        const auto music = test::makeHomeMusic(home.path());
        std::filesystem::create_directories(media.path() / "Plain");
        test::makeAudioFile(media.path() / "Plain", "p1", test::AudioSpec{}.tag("title", "P1"));
        disk.plugIn(mountPoint);
        test::makeFiveSongs(mountPoint / "Album");
        test::makeLibraryFile();
        {
            DesktopLibraryWriter writer;
            SettingsStore(writer.database())
                .setMusicDirectories({music.string(), media.path().string()});
        }
        settings.emplace(LibraryPaths::databaseFile());
    }

    /** The settings model, its folders loaded and scanned, the disk's songs marked. */
    SettingsModel& scanned() {
        SettingsModel& model = settings->model;
        test::await(model.load());
        refreshAndWait(model);
        test::markFiveSongs();
        return model;
    }
};

// Unplugged, however its mount point is left (empty, taken away with it, or bare with a file on
// it), the disk is away: each refresh keeps its songs with their ids, favourites and playlist
// places and says that DISK is not connected; plugged in again, nothing is said and all is as
// it was. The plain folder beside it, emptied, is no disk: its song leaves.
TEST(UnmountedDisk, ADiskUnmountedInAMusicFolderIsAwayAndAFolderEmptiedIsNot) {
    if (!test::TestDisk::available()) {
        GTEST_SKIP() << "needs the mounts of tests/support/private-mounts";
    }
    MediaFolder folder;
    SettingsModel& model = folder.scanned();
    ASSERT_EQ(answer("SELECT count(*) FROM songs"), "7");
    const std::string stored = songsAsStored();

    const std::filesystem::path& at = folder.mountPoint;
    struct Way {
        const char* name;
        std::function<void()> leave; // what is left at the mount point once unplugged
        std::function<void()> clear;
    };
    const Way ways[] = {
        {"the mount point left empty", [] {}, [] {}},
        {"the mount point taken away with it", [&] { std::filesystem::remove(at); }, [] {}},
        {"a file left on the bare mount point", [&] { std::ofstream(at / "notes.txt") << "x"; },
         [&] { std::filesystem::remove(at / "notes.txt"); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        folder.disk.unplug(at);
        way.leave();
        for (int scan = 0; scan < 2; ++scan) {
            ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
            EXPECT_EQ(songsAsStored(), stored);
            EXPECT_EQ(model.awayNotice(), "DISK is not connected; its 5 songs are kept.");
            model.dismissAwayNotice();
        }
        way.clear();
        folder.disk.plugIn(at);
        ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
        EXPECT_EQ(songsAsStored(), stored);
        EXPECT_EQ(model.awayNotice(), "");
    }

    std::filesystem::remove(folder.media.path() / "Plain" / "p1.flac");
    ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
    EXPECT_EQ(answer("SELECT count(*) FROM songs WHERE title = 'P1'"), "0");
    EXPECT_EQ(answer("SELECT count(*) FROM songs"), "6");
    EXPECT_EQ(model.awayNotice(), "");
    ASSERT_TRUE(model.waitForWork(30000));
}

// Plugged in again under another path (DISK2, as a second disk of one label is mounted), the
// disk's songs keep their rows there, with their ids, favourites and playlist places; the
// window says once where they were found, and the old mount point is not waited for again.
TEST(UnmountedDisk, ADiskBackUnderAnotherPathKeepsItsSongs) {
    if (!test::TestDisk::available()) {
        GTEST_SKIP() << "needs the mounts of tests/support/private-mounts";
    }
    MediaFolder folder;
    SettingsModel& model = folder.scanned();
    const std::string stored = songsAsStored();

    folder.disk.unplug(folder.mountPoint);
    std::filesystem::remove(folder.mountPoint);
    folder.disk.plugIn(folder.media.path() / "DISK2");
    ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
    EXPECT_EQ(answer("SELECT count(*) FROM songs"), "7");
    EXPECT_EQ(songsAsStored(), stored);
    EXPECT_EQ(answer("SELECT count(*) FROM songs WHERE filePath LIKE '" +
                     (folder.media.path() / "DISK2").string() + "/%'"),
              "5");
    EXPECT_EQ(model.awayNotice(), "DISK is not connected; its 5 songs were found in DISK2.");
    ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
    EXPECT_EQ(songsAsStored(), stored);
    EXPECT_EQ(model.awayNotice(), "");
    ASSERT_TRUE(model.waitForWork(30000));
}

} // namespace
} // namespace vorrata
