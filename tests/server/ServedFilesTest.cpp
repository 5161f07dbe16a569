/*
 * Tests the choices made before a file or a sync choice is served: the content type of an image,
 * the file that stands for an artist, and whether a device may choose what it syncs. The artist
 * cases run on temporary folders filled by touch(), the device case on a database in a private
 * home.
 */
#include "server/ServedFiles.h"

#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/DeviceReadStore.h"
#include "database/DeviceStore.h"
#include "database/LibraryDatabase.h"
#include "database/LibraryPaths.h"
#include "database/ManifestRows.h"
#include "support/ScopedHome.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vorrata {
namespace {

// The temporary stream is closed at the end of the statement, so the single byte is on disk when
// the function returns; the fileSize check below counts on that length of 1.
void touch(const std::filesystem::path& file) {
    std::ofstream(file) << "x";
}

TEST(ServedFiles, ImageTypesFollowTheExtensionInAnyCase) {
    // Extensions without a type of their own, such as .tiff, and names without one fall back to
    // image/jpeg.
    const std::pair<const char*, const char*> rows[] = {
        {"a.PNG", "image/png"},        {"a.webp", "image/webp"}, {"a.gif", "image/gif"},
        {"a.HEIC", "image/heic"},      {"a.jpg", "image/jpeg"},  {"a.tiff", "image/jpeg"},
        {"noextension", "image/jpeg"},
    };
    for (const auto& [file, type] : rows) {
        SCOPED_TRACE(file);
        EXPECT_EQ(ServedFiles::imageContentType(file), type);
    }
}

TEST(ServedFiles, ArtistImagesComeFromTheStoredPathOrTheIdOnly) {
    std::filesystem::path folder = test::makeTemporaryFolder("artists");
    std::filesystem::path outside = test::makeTemporaryFolder("outside");
    touch(folder / "ar1.jpg");
    touch(folder / "ar1.png");
    touch(folder / "ar2.png");
    touch(folder / "ar3.gif");
    // A real file outside the folder, which the id holding a path below refers to without its
    // extension.
    touch(outside / "secret.jpg");
    touch(folder / "own.webp");
    auto artist = [](std::string id, std::optional<std::string> uri = std::nullopt) {
        return ManifestArtistRow{std::move(id), "name", 0, 0, std::move(uri)};
    };
    // A stored path is used only if its file exists; otherwise the id is tried with .jpg and then
    // .png. Ids that are empty or hold a path, dots or a NUL give no file. The NUL row passes the
    // length 5, since the string would otherwise end after "ar1".
    struct Row {
        const char* name;
        ManifestArtistRow row;
        std::optional<std::filesystem::path> expected;
    } rows[] = {
        {"stored path wins", artist("ar1", (folder / "own.webp").string()), folder / "own.webp"},
        {"missing stored path falls back", artist("ar1", "/nonexistent.png"), folder / "ar1.jpg"},
        {"jpg before png", artist("ar1"), folder / "ar1.jpg"},
        {"png", artist("ar2"), folder / "ar2.png"},
        {"gif is never looked for", artist("ar3"), std::nullopt},
        {"a path in the id", artist("../" + outside.filename().string() + "/secret"), std::nullopt},
        {"dot dot", artist(".."), std::nullopt},
        {"empty id", artist(""), std::nullopt},
        {"NUL in the id", artist(std::string("ar1\0x", 5)), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ServedFiles::resolveArtFile(row.row, folder), row.expected);
    }
    std::set<std::string> names = ServedFiles::fileNames(folder);
    // With a set of names the answer comes from that listing: "ar2.png" is in it and is found,
    // while the empty set below hides ar1.jpg although it is on disk.
    EXPECT_EQ(ServedFiles::resolveArtFile(artist("ar2"), folder, &names), folder / "ar2.png");
    std::set<std::string> none;
    EXPECT_EQ(ServedFiles::resolveArtFile(artist("ar1"), folder, &none), std::nullopt);
    EXPECT_TRUE(ServedFiles::fileNames(folder / "missing").empty());
    EXPECT_EQ(ServedFiles::fileSize(folder / "ar1.jpg"), 1);
    EXPECT_EQ(ServedFiles::fileSize(folder / "missing"), std::nullopt);
}

TEST(ServedFiles, OnlyAKeyWithoutChooseStopsChoosing) {
    // Declared first so that the database path asked for next lies in the private home.
    test::ScopedHome home;
    DatabaseOwner owner(LibraryPaths::databaseFile());
    LibraryDatabase& database = owner.database();
    DeviceStore devices{database};
    DesktopLibraryReader connection{DesktopLibraryReader::unowned,
                                    LibraryPaths::databaseFile().string()};
    DeviceReadStore reader{connection};
    devices.registerDevice("a", "A", 1);
    devices.registerDevice("b", "B", 1);
    (void)devices.storeDeviceKey("a", {KeyPermission::Sync}, 1);
    (void)devices.storeDeviceKey("b", kAllKeyPermissions, 1);
    // Device "a" has a key that grants Sync alone and is stopped. A device with no stored key,
    // like "unknown", is not.
    EXPECT_FALSE(ServedFiles::canChooseSync("a", reader));
    EXPECT_TRUE(ServedFiles::canChooseSync("b", reader));
    EXPECT_TRUE(ServedFiles::canChooseSync("unknown", reader));
}

} // namespace
} // namespace vorrata
