/*
 * Checks where the library's files live under the home folder, and what a reader and an owner do
 * there on first use. Each test puts a ScopedHome in place before it asks for a path, because the
 * paths follow the home folder of the moment. Computing a path creates nothing, a reader needs a
 * file that is already there, and an owner makes both folder and file, which a separate reader
 * then opens.
 */
#include "database/LibraryPaths.h"

#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/LibraryDatabase.h"
#include "lib/sqlite/SqliteError.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

namespace vorrata {
namespace {

namespace fs = std::filesystem;

TEST(LibraryPaths, FollowTheHomeFolderOnEveryCallWithoutCreatingAnything) {
    // A path remembered from the first round would point into that round's home and fail to match
    // in the second.
    for (int round = 0; round < 2; ++round) {
        test::ScopedHome home;
        SCOPED_TRACE(home.path().string());
        EXPECT_EQ(LibraryPaths::databaseFile(), home.path() / ".vorrata/vorrata.db");
        EXPECT_EQ(LibraryPaths::artDirectory(), home.path() / ".vorrata/art");
        EXPECT_EQ(LibraryPaths::artistImagesDirectory(), home.path() / ".vorrata/artist-images");
        EXPECT_EQ(LibraryPaths::coverCropsDirectory(), home.path() / ".vorrata/cover-crops");
        EXPECT_FALSE(fs::exists(home.path() / ".vorrata"));
    }
}

TEST(LibraryPaths, DefaultReaderFailsWithoutALibraryAndCreatesNothing) {
    test::ScopedHome home;
    try {
        DesktopLibraryReader reader(DesktopLibraryReader::unowned,
                                    LibraryPaths::databaseFile().string());
        FAIL() << "a reader opened a library that does not exist";
    } catch (const SqliteError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_CANTOPEN);
    }
    EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST(LibraryPaths, DefaultWriterMakesAPrivateDataFolderThatTheDefaultReaderOpens) {
    test::ScopedHome home;
    {
        // The inner block ends the owner before the folder is inspected and the reader opens the
        // file.
        DatabaseOwner owner(LibraryPaths::databaseFile());
        LibraryDatabase& database = owner.database();
        database.write([](WriteTransaction& tx) {
            tx.exec("INSERT INTO settings (key, value) VALUES ('show_audio_info', 'true')");
        });
    }
    struct stat folder {};
    ASSERT_EQ(::stat((home.path() / ".vorrata").c_str(), &folder), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits; 0700 gives
    // access to the owning user alone.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_regular_file(LibraryPaths::databaseFile()));

    DesktopLibraryReader reader(DesktopLibraryReader::unowned,
                                LibraryPaths::databaseFile().string());
    EXPECT_EQ(reader.setting("show_audio_info"), "true");
}

} // namespace
} // namespace vorrata
