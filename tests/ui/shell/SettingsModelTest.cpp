#include "ui/shell/SettingsModel.h"

#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryWriter.h"
#include "database/FavoriteStore.h"
#include "database/LibraryPaths.h"
#include "database/LibrarySchema.h"
#include "database/PlaylistStore.h"
#include "database/RemovalStore.h"
#include "database/SettingsStore.h"
#include "lib/sqlite/Connection.h"
#include "lib/sqlite/Transaction.h"
#include "support/AudioFixture.h"
#include "support/FileBytes.h"
#include "support/OutsideFolder.h"
#include "support/QtPrinters.h"
#include "support/ScopedHome.h"
#include "support/TestEnvironment.h"
#include "LibraryModelTestSupport.h"
#include "MusicFolderTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using test::answer;
using test::makeFiveSongs;
using test::makeLibraryFile;
using test::markFiveSongs;
using test::refreshAndWait;
using test::songsAsStored;

// A backend whose scan answers with a given outcome once released, and which records writes.
struct FakeBackend {
    std::mutex mutex;
    std::vector<std::vector<std::string>> storedFolders;
    std::vector<std::vector<std::string>> scanned;
    ScanOutcome outcome;
    std::atomic<bool> released{true};

    SettingsBackend backend() {
        SettingsBackend b;
        b.storeFolders = [this](const std::vector<std::string>& folders) {
            std::lock_guard lock(mutex);
            storedFolders.push_back(folders);
        };
        return b;
    }
    LibraryRefreshSteps steps() {
        LibraryRefreshSteps steps;
        steps.scan = [this](const std::vector<std::string>& folders) {
            while (!released.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::lock_guard lock(mutex);
            scanned.push_back(folders);
            return outcome;
        };
        return steps;
    }
};

// A settings model over the refresh it asks, as the application makes the two.
struct Settings {
    LibraryRefresh refresh;
    SettingsModel model;

    explicit Settings(FakeBackend& fake) : refresh(fake.steps()), model(fake.backend(), refresh) {}
    explicit Settings(const std::filesystem::path& databaseFile)
        : Settings(std::make_shared<DatabaseOwner>(databaseFile)) {}
    explicit Settings(const std::shared_ptr<DatabaseOwner>& owner)
        : refresh(LibraryRefreshSteps::forLibrary(owner, LibraryPaths::artDirectory())),
          model(SettingsBackend::forLibrary(owner), refresh) {}
};

// What a refresh did, in the order the model showed it.
struct Watched {
    std::vector<std::string> events;

    explicit Watched(SettingsModel& model) {
        QObject::connect(&model, &SettingsModel::scanProgressChanged, [this, &model] {
            events.push_back("status " + model.scanProgress().toStdString());
        });
        QObject::connect(&model, &SettingsModel::isScanningChanged, [this, &model] {
            events.push_back(model.isScanning() ? "scanning" : "idle");
        });
    }
    SettingsModel::AfterScan afterwards() {
        return [this]() -> QCoro::Task<> {
            events.push_back("afterwards");
            co_return;
        };
    }
};

using Events = std::vector<std::string>;

TEST(SettingsModel, RefreshWhileScanningOrWithoutFoldersStartsNothing) {
    FakeBackend fake;
    Settings settings(fake);
    SettingsModel& model = settings.model;
    Watched watched(model);
    model.refreshLibrary(watched.afterwards());
    EXPECT_EQ(watched.events, (Events{"status Add a music folder first."}));
    EXPECT_FALSE(model.isScanning());

    // The hint goes once a folder is listed; a refused duplicate or a removal leaves others be.
    model.addFolder("/m/a");
    EXPECT_EQ(watched.events, (Events{"status Add a music folder first.", "status "}));
    watched.events.clear();
    fake.released = false;
    model.refreshLibrary(watched.afterwards());
    ASSERT_TRUE(model.isScanning());
    bool secondRan = false;
    model.refreshLibrary([&]() -> QCoro::Task<> {
        secondRan = true;
        co_return;
    });
    EXPECT_EQ(model.scanProgress(), "Scanning 1 directory...");
    fake.released = true;
    ASSERT_TRUE(test::runUntil([&] { return !model.isScanning(); }));
    EXPECT_FALSE(secondRan);
    const QString finished = model.scanProgress();
    model.addFolder("/m/b");
    EXPECT_EQ(model.scanProgress(), finished) << "a scan's result stays when a folder is added";
    std::lock_guard lock(fake.mutex);
    EXPECT_EQ(fake.scanned.size(), 1u);
}

TEST(SettingsModel, FoldersAreKeptInOrderWithoutDuplicatesAndStoredWhole) {
    FakeBackend fake;
    Settings settings(fake);
    SettingsModel& model = settings.model;
    QSignalSpy changed(&model, &SettingsModel::foldersChanged);
    model.addFolder("/m/a");
    model.addFolder("/m/b");
    model.addFolder("/m/a"); // refused: nothing written
    EXPECT_EQ(model.folders(), (QStringList{"/m/a", "/m/b"}));
    model.removeFolder("/m/zzz"); // not listed: the list is still written
    model.removeFolder("/m/a");
    EXPECT_EQ(model.folders(), (QStringList{"/m/b"}));
    EXPECT_EQ(changed.count(), 3);
    ASSERT_TRUE(model.waitForWork(30000));
    using Lists = std::vector<std::vector<std::string>>;
    EXPECT_EQ(fake.storedFolders, (Lists{{"/m/a"}, {"/m/a", "/m/b"}, {"/m/a", "/m/b"}, {"/m/b"}}));
    EXPECT_TRUE(fake.scanned.empty()) << "folders change without a scan";

    model.refuseNewWork();
    model.addFolder("/m/c");
    bool ran = false;
    model.refreshLibrary([&]() -> QCoro::Task<> {
        ran = true;
        co_return;
    });
    ASSERT_TRUE(model.waitForWork(30000));
    EXPECT_EQ(fake.storedFolders.size(), 4u) << "no write starts during shutdown";
    EXPECT_FALSE(model.isScanning());
    EXPECT_FALSE(ran);
}

// The Library menu's "Add Folder..." given the listed folder again through a link or with
// "..", or a folder inside it: the list does not change, nothing is written, and the Settings
// status says why. A folder around the listed one is added.
TEST(SettingsModel, AFolderListedUnderAnySpellingIsNotAddedTwice) {
    const auto root = std::filesystem::canonical(test::makeTemporaryFolder("spellings"));
    const auto big = root / "alias" / "big";
    std::filesystem::create_directories(big / "Jazz");
    std::filesystem::create_directory_symlink(big, root / "alias" / "link");
    FakeBackend fake;
    Settings settings(fake);
    SettingsModel& model = settings.model;
    QSignalSpy changed(&model, &SettingsModel::foldersChanged);
    model.addFolder(QString::fromStdString((root / "alias" / "link").string()));
    const QString spelled = QString::fromStdString(big.string());
    EXPECT_EQ(model.folders(), QStringList{spelled}) << "stored with the link resolved";

    const struct {
        std::string given;
        QString says;
    } rows[] = {
        {big.string(), spelled + " is already a music folder."},
        {(root / "alias" / ".." / "alias" / "big").string() + "/",
         spelled + " is already a music folder."},
        {(root / "alias" / "link" / "Jazz").string(),
         spelled + "/Jazz is inside the music folder " + spelled +
             "; its songs are already in the library."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.given);
        // The chooser asks first, so it can say it and stay open.
        EXPECT_EQ(model.alreadyListedText(QString::fromStdString(row.given)), row.says);
        model.addFolder(QString::fromStdString(row.given));
        EXPECT_EQ(model.folders(), QStringList{spelled});
        EXPECT_EQ(model.scanProgress(), row.says);
    }
    EXPECT_EQ(model.alreadyListedText(QString::fromStdString(root.string())), "");
    model.addFolder(QString::fromStdString(root.string()));
    EXPECT_EQ(model.folders(), (QStringList{spelled, QString::fromStdString(root.string())}));
    model.removeFolder(QString::fromStdString((root / "alias" / "link").string()));
    EXPECT_EQ(model.folders(), QStringList{QString::fromStdString(root.string())});
    EXPECT_EQ(changed.count(), 3);
    ASSERT_TRUE(model.waitForWork(30000));
    using Lists = std::vector<std::vector<std::string>>;
    EXPECT_EQ(fake.storedFolders,
              (Lists{{big.string()}, {big.string(), root.string()}, {root.string()}}));
}

// A list stored by an earlier version holds one folder under three spellings; it loads, and is
// stored again, as one, and a refresh walks it once.
TEST(SettingsModel, AStoredListOfOneFolderUnderSeveralSpellingsLoadsAsOne) {
    test::ScopedHome home;
    const auto music = std::filesystem::canonical(home.path()) / "alias" / "big";
    std::filesystem::create_directories(music);
    std::filesystem::create_directory_symlink(music, home.path() / "alias" / "link");
    test::makeAudioFile(music, "one", test::AudioSpec{}.tag("title", "One"));
    makeLibraryFile();
    DesktopLibraryWriter().setMusicDirectories(
        {(home.path() / "alias" / "link").string(), music.string(),
         (home.path() / "alias" / ".." / "alias" / "big").string()});

    Settings settings(LibraryPaths::databaseFile());
    SettingsModel& model = settings.model;
    test::await(model.load());
    EXPECT_EQ(model.folders(), QStringList{QString::fromStdString(music.string())});
    EXPECT_EQ(DesktopLibraryWriter().musicDirectories(), std::vector<std::string>{music.string()});
    model.refreshLibrary({});
    ASSERT_TRUE(test::runUntil([&] { return !model.isScanning(); }));
    EXPECT_EQ(model.scanProgress(), "Library updated. 1 track.");
    ASSERT_TRUE(model.waitForWork(30000));
}

TEST(SettingsModel, RefreshesARealLibraryAndLoadsItsSettings) {
    test::ScopedHome home;
    const auto music = home.path() / "Music";
    std::filesystem::create_directories(music);
    test::makeAudioFile(music, "one", test::AudioSpec{}.tag("title", "One"));
    test::makeAudioFile(music, "two", test::AudioSpec{}.tag("title", "Two"));
    std::ofstream(music / "broken.flac") << "not audio";
    makeLibraryFile();

    {
        Settings settings(LibraryPaths::databaseFile());
        SettingsModel& model = settings.model;
        model.addFolder(QString::fromStdString(music.string()));
        model.refreshLibrary({});
        ASSERT_TRUE(test::runUntil([&] { return !model.isScanning(); }));
        EXPECT_EQ(model.scanProgress(), "Library updated. 2 tracks. 1 file(s) could not be read.");
        ASSERT_TRUE(model.waitForWork(30000));
    }
    {
        DesktopLibraryWriter writer;
        writer.setSetting("neon_glow", "0");
        writer.setSetting("accent_color", "Amber"); // labels are not stored names
        writer.setWeightedShuffle(false);
        writer.setVolumeNormalizationEnabled(false);
    }
    Settings settings(LibraryPaths::databaseFile());
    SettingsModel& loaded = settings.model;
    bool lyricsStarted = false;
    loaded.onStartLyrics = [&] { lyricsStarted = true; };
    test::await(loaded.load());
    EXPECT_EQ(loaded.folders(), QStringList{QString::fromStdString(music.string())});
    EXPECT_EQ(loaded.accent(), "magenta");
    EXPECT_FALSE(loaded.neonGlow());
    EXPECT_FALSE(loaded.weightedShuffle());
    EXPECT_FALSE(loaded.volumeNormalization());
    EXPECT_TRUE(lyricsStarted);
}

TEST(SettingsModel, LoadOfAnUnreadableLibraryKeepsTheDefaults) {
    test::ScopedHome home;
    std::filesystem::create_directories(LibraryPaths::databaseFile().parent_path());
    std::ofstream(LibraryPaths::databaseFile()) << "this is not a database, just some text";
    Settings settings(LibraryPaths::databaseFile());
    SettingsModel& model = settings.model;
    bool lyricsStarted = false;
    model.onStartLyrics = [&] { lyricsStarted = true; };
    test::await(model.load());
    EXPECT_TRUE(model.folders().isEmpty());
    EXPECT_TRUE(model.weightedShuffle());
    EXPECT_TRUE(model.volumeNormalization());
    EXPECT_FALSE(lyricsStarted);
}

// A music folder outside HOME holding five songs, two of them favourites and one in a playlist,
// is made unreachable the ways a disk goes away: the folder gone (unmounted where nothing is left
// at its path, or renamed), or left empty (the mount point of a disk not mounted). Each refresh
// then keeps every song with its id, favourite and playlist place, and says once that the folder
// is away; back, the songs are as they were. A file gone from the folder while it is there still
// leaves, and so do all of them from a folder that still holds something else; of an empty
// folder that never held a song nothing is said.
TEST(SettingsModel, AMusicFolderThatIsAwayKeepsItsSongsUntilItIsBack) {
    test::ScopedHome home;
    const auto music = test::makeHomeMusic(home.path());
    test::OutsideFolder usb("USB");
    makeFiveSongs(usb.path());
    test::OutsideFolder empty("Empty");
    std::filesystem::create_directories(empty.path());
    makeLibraryFile();
    Settings settings(LibraryPaths::databaseFile());
    SettingsModel& model = settings.model;
    model.addFolder(QString::fromStdString(music.string()));
    model.addFolder(QString::fromStdString(usb.path().string()));
    model.addFolder(QString::fromStdString(empty.path().string()));
    ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
    EXPECT_EQ(model.awayNotice(), "");
    markFiveSongs();
    const std::string stored = songsAsStored();
    ASSERT_EQ(answer("SELECT count(*) FROM songs"), "6");
    ASSERT_EQ(answer("SELECT count(*) FROM songs WHERE isFavorite = 1"), "2");

    const std::filesystem::path aside = usb.aside();
    struct Way {
        const char* name;
        std::function<void()> away;
        std::function<void()> back;
    };
    const Way ways[] = {
        {"the folder gone", [&] { std::filesystem::rename(usb.path(), aside); },
         [&] { std::filesystem::rename(aside, usb.path()); }},
        {"the folder empty",
         [&] {
             std::filesystem::create_directory(aside);
             for (const auto& entry : std::filesystem::directory_iterator(usb.path())) {
                 std::filesystem::rename(entry.path(), aside / entry.path().filename());
             }
         },
         [&] {
             for (const auto& entry : std::filesystem::directory_iterator(aside)) {
                 std::filesystem::rename(entry.path(), usb.path() / entry.path().filename());
             }
             std::filesystem::remove(aside);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.away();
        for (int scan = 0; scan < 2; ++scan) {
            ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
            EXPECT_EQ(songsAsStored(), stored);
            EXPECT_EQ(model.awayNotice(), "USB is not connected; its 5 songs are kept.");
            EXPECT_EQ(model.scanProgress(),
                      "Library updated. 6 tracks. USB is not connected; its 5 songs are kept.");
            model.dismissAwayNotice();
            EXPECT_EQ(model.awayNotice(), "");
        }
        way.back();
        ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
        EXPECT_EQ(songsAsStored(), stored);
        EXPECT_EQ(model.awayNotice(), "");
        EXPECT_EQ(model.scanProgress(), "Library updated. 6 tracks.");
    }

    std::filesystem::remove(usb.path() / "u5.flac");
    ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
    EXPECT_EQ(answer("SELECT group_concat(title) FROM (SELECT title FROM songs ORDER BY title)"),
              "Home,U1,U2,U3,U4");
    EXPECT_EQ(answer("SELECT count(*) FROM songs WHERE isFavorite = 1"), "2");

    // Every song deleted from a folder that is there, its cover left: they leave.
    std::ofstream(usb.path() / "cover.jpg") << "picture";
    for (int i = 1; i <= 4; ++i) {
        std::filesystem::remove(usb.path() / ("u" + std::to_string(i) + ".flac"));
    }
    ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
    EXPECT_EQ(answer("SELECT group_concat(title) FROM songs"), "Home");
    EXPECT_EQ(model.awayNotice(), "");
    ASSERT_TRUE(model.waitForWork(30000));
}

// A music folder listed inside another (a disk mounted in a listed folder, itself listed) is
// away on its own: ext and ext/USB are listed, ext holding a song of its own and USB five, two
// of them favourites and one in a playlist. USB taken out of ext or left empty, or ext taken away
// with USB in it: each refresh keeps every song with its id, favourite and playlist place and
// names what is away, each folder with its own songs; back, nothing is said and all is as it was.
TEST(SettingsModel, AMusicFolderInsideAnotherIsAwayOnItsOwn) {
    test::ScopedHome home;
    const auto music = test::makeHomeMusic(home.path());
    test::OutsideFolder ext("ext");
    const auto usb = ext.path() / "USB";
    makeFiveSongs(usb);
    test::makeAudioFile(ext.path(), "e1", test::AudioSpec{}.tag("title", "E1"));
    makeLibraryFile();
    {
        DesktopLibraryWriter writer;
        SettingsStore(writer.database())
            .setMusicDirectories({music.string(), ext.path().string(), usb.string()});
    }
    test::LibrarySettings settings(LibraryPaths::databaseFile());
    SettingsModel& model = settings.model;
    test::await(model.load());
    ASSERT_EQ(model.folders().size(), 3);
    ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
    markFiveSongs();
    const std::string stored = songsAsStored();
    ASSERT_EQ(answer("SELECT count(*) FROM songs"), "7");

    const std::filesystem::path aside = ext.aside();
    const auto moveAll = [](const std::filesystem::path& from, const std::filesystem::path& to) {
        std::filesystem::create_directories(to);
        for (const auto& entry : std::filesystem::directory_iterator(from)) {
            std::filesystem::rename(entry.path(), to / entry.path().filename());
        }
        std::filesystem::remove(from);
    };
    const char* const usbAway = "USB is not connected; its 5 songs are kept.";
    struct Way {
        const char* name;
        std::function<void()> away;
        std::function<void()> back;
        std::string said;
    };
    const Way ways[] = {
        {"USB taken out of ext", [&] { std::filesystem::rename(usb, aside); },
         [&] { std::filesystem::rename(aside, usb); }, usbAway},
        {"USB left empty",
         [&] {
             moveAll(usb, aside);
             std::filesystem::create_directory(usb);
         },
         [&] { moveAll(aside, usb); }, usbAway},
        {"ext away with USB in it", [&] { std::filesystem::rename(ext.path(), aside); },
         [&] { std::filesystem::rename(aside, ext.path()); },
         std::string("ext is not connected; its 1 song is kept.\n") + usbAway},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.away();
        for (int scan = 0; scan < 2; ++scan) {
            ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
            EXPECT_EQ(songsAsStored(), stored);
            EXPECT_EQ(model.awayNotice().toStdString(), way.said);
            model.dismissAwayNotice();
            EXPECT_EQ(model.folderNotes().value(QString::fromStdString(usb.string())).toString(),
                      QString::fromUtf8(usbAway));
        }
        way.back();
        ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
        EXPECT_EQ(songsAsStored(), stored);
        EXPECT_EQ(model.awayNotice(), "");
        EXPECT_TRUE(model.folderNotes().isEmpty());
    }
    ASSERT_TRUE(model.waitForWork(30000));
}

// A disk that is away comes back under another path (a second disk of its label mounts as USB2):
// the refresh that walks the new path finds the away folder's songs there, and each keeps its
// row, with its id, favourite, playlist place, plays and lyrics, and none is listed twice. The
// window says where they were found; the × of the old folder says that they stay, and Remove
// takes none of them. Found by their paths below the new folder, by their recordings where the
// disk's folders were renamed meanwhile, and under a path that comes inside a listed folder
// without being listed itself. A copy of one of them made meanwhile in a folder the library
// held already is a song of its own.
TEST(SettingsModel, SongsOfAFolderAwayFoundUnderAnotherPathKeepTheirRows) {
    const struct {
        const char* name;
        bool nested;      // USB listed inside a listed ext, and USB2 walked as part of it
        bool renamedOnDisk; // the disk's album folder renamed while it was away
    } cases[] = {
        {"listed again under another path", false, false},
        {"its folders renamed meanwhile", false, true},
        {"back inside a listed folder", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedHome home;
        const auto music = test::makeHomeMusic(home.path());
        test::OutsideFolder ext("ext");
        const auto usb = ext.path() / "USB";
        const auto usb2 = ext.path() / "USB2";
        makeFiveSongs(usb / "Album");
        makeLibraryFile();
        {
            DesktopLibraryWriter writer;
            SettingsStore(writer.database())
                .setMusicDirectories(c.nested ? std::vector<std::string>{music.string(),
                                                                         ext.path().string(),
                                                                         usb.string()}
                                              : std::vector<std::string>{music.string(),
                                                                         usb.string()});
        }
        test::LibrarySettings settings(LibraryPaths::databaseFile());
        SettingsModel& model = settings.model;
        test::await(model.load());
        ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
        markFiveSongs();
        const std::string u3 = answer("SELECT id FROM songs WHERE title = 'U3'");
        const std::string u4 = answer("SELECT id FROM songs WHERE title = 'U4'");
        DesktopLibraryWriter().write([&](WriteTransaction& tx) {
            tx.exec("UPDATE songs SET lastPlayed = 1234 WHERE id = '" + u3 + "';"
                    "INSERT INTO song_lyrics (songId, status, plain, source, checkedAt, version) "
                    "VALUES ('" + u4 + "', 'found', 'words', 'user', 1, 'v1')");
        });
        // Each song's id, favourite and plays, in path order.
        const auto songsUnder = [](const std::filesystem::path& folder) {
            return answer("SELECT id || ':' || isFavorite || ':' || ifnull(lastPlayed, 0) FROM "
                          "songs WHERE filePath LIKE '" + folder.string() + "/%' ORDER BY filePath");
        };
        const std::string stored = songsUnder(usb);
        ASSERT_EQ(answer("SELECT count(*) FROM songs"), "6");

        // The disk back under another path, and a copy of one of its songs put in Music.
        std::filesystem::rename(usb, usb2);
        if (c.renamedOnDisk) {
            std::filesystem::rename(usb2 / "Album", usb2 / "Album (Remastered)");
        }
        const auto album = usb2 / (c.renamedOnDisk ? "Album (Remastered)" : "Album");
        std::filesystem::copy_file(album / "u1.flac", music / "u1 copy.flac");
        if (!c.nested) {
            model.addFolder(QString::fromStdString(usb2.string()));
        }
        ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
        EXPECT_EQ(answer("SELECT count(*) FROM songs"), "7");
        EXPECT_EQ(songsUnder(album), stored);
        EXPECT_EQ(answer("SELECT count(*) FROM playlist_songs p JOIN songs s ON s.id = p.songId "
                         "WHERE p.playlistId NOT LIKE 'auto_%' AND s.filePath = '" +
                         (album / "u1.flac").string() + "'"),
                  "1");
        EXPECT_EQ(answer("SELECT plain FROM song_lyrics WHERE songId = '" + u4 + "'"), "words");
        // The copy is a new song, nobody's favourite.
        EXPECT_EQ(answer("SELECT isFavorite FROM songs WHERE filePath = '" +
                         (music / "u1 copy.flac").string() + "'"),
                  "0");
        EXPECT_EQ(model.awayNotice(), "USB is not connected; its 5 songs were found in USB2.");
        const QString usbPath = QString::fromStdString(usb.string());
        EXPECT_EQ(model.folderNotes().keys(), QStringList{usbPath});
        EXPECT_EQ(model.folderNotes().value(usbPath).toString(),
                  "USB is not connected; its 5 songs were found in USB2.");

        model.askToRemoveFolder(usbPath);
        ASSERT_TRUE(test::runUntil([&] { return !model.folderRemovalQuestion().isEmpty(); }));
        EXPECT_EQ(model.folderRemovalQuestion(),
                  "Remove \u201CUSB\u201D from the music folders? Its 5 songs were found in "
                  "\u201CUSB2\u201D and stay in the library.");
        model.confirmFolderRemoval();
        ASSERT_TRUE(test::runUntil([&] { return !model.folders().contains(usbPath); }));
        ASSERT_TRUE(model.waitForWork(30000));
        ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
        EXPECT_EQ(songsUnder(album), stored);
        EXPECT_EQ(answer("SELECT count(*) FROM songs"), "7");
        EXPECT_EQ(model.awayNotice(), "");
        ASSERT_TRUE(model.waitForWork(30000));
    }
}

// What the notice and the × say of a folder whose songs were found elsewhere, all of them or some,
// one or many, in one folder or in several.
TEST(SettingsModel, WhatIsSaidOfAFolderWhoseSongsWereFoundElsewhere) {
    const struct {
        int64_t kept;
        std::vector<FoundElsewhere> found;
        const char* notice;
        const char* question;
    } rows[] = {
        {0, {{"/m/USB2", 1}}, "USB is not connected; its 1 song was found in USB2.",
         "Remove \u201CUSB\u201D from the music folders? Its 1 song was found in \u201CUSB2\u201D "
         "and stays in the library."},
        {2, {{"/m/USB2", 3}},
         "USB is not connected; 3 of its songs were found in USB2, and its other 2 songs are kept.",
         "Remove \u201CUSB\u201D and its 2 songs from the library? Its other 3 songs were found in "
         "\u201CUSB2\u201D and stay. The files are not deleted."},
        {1, {{"/m/A", 1}, {"/m/B", 2}, {"/m/C", 1}},
         "USB is not connected; 4 of its songs were found in A, B and C, and its other 1 song is "
         "kept.",
         "Remove \u201CUSB\u201D and its 1 song from the library? Its other 4 songs were found in "
         "\u201CA\u201D, \u201CB\u201D and \u201CC\u201D and stay. The files are not deleted."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.notice);
        EXPECT_EQ(awayFoldersText({{"/m/USB", row.kept, row.found}}), row.notice);
        EXPECT_EQ(folderRemovalQuestionText("/m/USB", row.kept, row.found), row.question);
    }
}

// The ×'s question names the folder and the songs that would leave with it, and nothing leaves
// until it is answered yes: Cancel keeps the folder and its songs, Remove takes both out (the
// files stay), with their favourites and playlist places. A folder inside a listed one takes no
// song with it.
TEST(SettingsModel, RemovingAMusicFolderAsksFirstWithItsSongCount) {
    test::ScopedHome home;
    const auto music = home.path() / "Music";
    const auto live = music / "Live";
    std::filesystem::create_directories(live);
    test::makeAudioFile(music, "home", test::AudioSpec{}.tag("title", "Home"));
    test::makeAudioFile(live, "stage", test::AudioSpec{}.tag("title", "Stage"));
    test::OutsideFolder usb("USB");
    makeFiveSongs(usb.path());
    makeLibraryFile();
    {
        // Listed before its parent, so the list holds both.
        DesktopLibraryWriter writer;
        SettingsStore(writer.database())
            .setMusicDirectories({live.string(), music.string(), usb.path().string()});
    }
    Settings settings(LibraryPaths::databaseFile());
    SettingsModel& model = settings.model;
    test::await(model.load());
    ASSERT_EQ(model.folders().size(), 3);
    ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
    {
        DesktopLibraryWriter writer;
        const std::string u1 = answer("SELECT id FROM songs WHERE title = 'U1'");
        FavoriteStore(writer.database()).setFavorite(u1, true, 1000);
        PlaylistStore playlists(writer.database());
        playlists.addSongsToPlaylist({u1}, playlists.createPlaylist("Road"));
    }
    bool reloaded = false;
    model.afterRefresh = [&]() -> QCoro::Task<> {
        reloaded = true;
        co_return;
    };

    const QString usbPath = QString::fromStdString(usb.path().string());
    for (int round = 0; round < 2; ++round) {
        model.askToRemoveFolder(usbPath);
        ASSERT_TRUE(test::runUntil([&] { return !model.folderRemovalQuestion().isEmpty(); }));
        EXPECT_EQ(model.folderRemovalQuestion(),
                  "Remove \u201CUSB\u201D and its 5 songs from the library? The files are not "
                  "deleted.");
        model.cancelFolderRemoval();
        EXPECT_EQ(model.folderRemovalQuestion(), "");
        EXPECT_EQ(model.folders().size(), 3);
        EXPECT_EQ(answer("SELECT count(*) FROM songs"), "7");
    }
    ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
    EXPECT_EQ(answer("SELECT count(*) FROM songs"), "7");

    model.askToRemoveFolder(usbPath);
    ASSERT_TRUE(test::runUntil([&] { return !model.folderRemovalQuestion().isEmpty(); }));
    model.confirmFolderRemoval();
    EXPECT_EQ(model.folderRemovalQuestion(), "");
    ASSERT_TRUE(test::runUntil([&] { return reloaded; }));
    EXPECT_EQ(model.folders(),
              (QStringList{QString::fromStdString(live.string()),
                           QString::fromStdString(music.string())}));
    EXPECT_EQ(answer("SELECT group_concat(title) FROM (SELECT title FROM songs ORDER BY title)"),
              "Home,Stage");
    EXPECT_EQ(answer("SELECT count(*) FROM playlist_songs WHERE playlistId NOT LIKE 'auto_%'"), "0");
    EXPECT_TRUE(std::filesystem::exists(usb.path() / "u1.flac"));

    model.askToRemoveFolder(QString::fromStdString(live.string()));
    ASSERT_TRUE(test::runUntil([&] { return !model.folderRemovalQuestion().isEmpty(); }));
    EXPECT_EQ(model.folderRemovalQuestion(),
              "Remove \u201CLive\u201D from the music folders? No song leaves the library.");
    model.confirmFolderRemoval();
    ASSERT_TRUE(test::runUntil([&] { return model.folders().size() == 1; }));
    ASSERT_TRUE(model.waitForWork(30000));
    ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
    EXPECT_EQ(answer("SELECT group_concat(title) FROM (SELECT title FROM songs ORDER BY title)"),
              "Home,Stage");
    ASSERT_TRUE(model.waitForWork(30000));
}

// The refresh's result counts the songs the library holds: not the files whose songs were
// removed with their files kept, and the songs kept for a folder that is away. Once that folder
// is removed, the result and the loudness counts follow, and it is no longer said to be away.
TEST(SettingsModel, TheRefreshCountsTheSongsTheLibraryHolds) {
    test::ScopedHome home;
    const auto music = home.path() / "Music";
    std::filesystem::create_directories(music);
    for (const char* title : {"One", "Two", "Three"}) {
        test::makeAudioFile(music, title, test::AudioSpec{}.tag("title", title).tag("artist", "Ann"));
    }
    for (const char* title : {"Four", "Five"}) {
        test::makeAudioFile(music, title, test::AudioSpec{}.tag("title", title).tag("artist", "Bo"));
    }
    test::OutsideFolder lib("lib");
    makeFiveSongs(lib.path());
    makeLibraryFile();
    Settings settings(LibraryPaths::databaseFile());
    SettingsModel& model = settings.model;
    int countsRead = 0;
    model.onRefreshLoudnessCounts = [&] { ++countsRead; };
    model.addFolder(QString::fromStdString(music.string()));
    model.addFolder(QString::fromStdString(lib.path().string()));
    ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
    ASSERT_EQ(model.scanProgress(), "Library updated. 10 tracks.");

    // A song, and an artist's songs, removed with their files kept.
    {
        DesktopLibraryWriter writer;
        RemovalStore removals(writer.database());
        (void)removals.removeSongs({answer("SELECT id FROM songs WHERE title = 'One'")}, false);
        (void)removals.removeArtist(answer("SELECT DISTINCT artistId FROM songs WHERE title = 'Four'"),
                                    false);
    }
    for (int refresh = 0; refresh < 2; ++refresh) {
        ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
        EXPECT_EQ(model.scanProgress(), "Library updated. 7 tracks.");
    }
    std::filesystem::rename(lib.path(), lib.aside());
    ASSERT_NO_FATAL_FAILURE(refreshAndWait(model));
    EXPECT_EQ(model.scanProgress(),
              "Library updated. 7 tracks. lib is not connected; its 5 songs are kept.");
    EXPECT_EQ(model.awayNotice(), "lib is not connected; its 5 songs are kept.");

    const int countsBefore = countsRead;
    model.askToRemoveFolder(QString::fromStdString(lib.path().string()));
    ASSERT_TRUE(test::runUntil([&] { return !model.folderRemovalQuestion().isEmpty(); }));
    model.confirmFolderRemoval();
    ASSERT_TRUE(test::runUntil([&] { return model.scanProgress() == "Library updated. 2 tracks."; }))
        << model.scanProgress().toStdString();
    EXPECT_EQ(model.awayNotice(), "");
    EXPECT_GT(countsRead, countsBefore) << "Volume Normalization counts again";
    EXPECT_EQ(answer("SELECT count(*) FROM songs"), "2");
    ASSERT_TRUE(model.waitForWork(30000));
}

// While the library is refused nothing it keeps can change on the screen: each value stays the
// one the library holds, the folders stay as listed, Refresh and Normalize Library start no
// work, the screen says why beside them, and the file stays as it was with nothing beside it.
TEST(SettingsModel, WhileTheLibraryIsRefusedNothingItKeepsMoves) {
    test::ScopedHome home;
    makeLibraryFile();
    const std::filesystem::path file = LibraryPaths::databaseFile();
    {
        Connection(file.string(), OpenMode::ReadWriteCreate)
            .exec("PRAGMA user_version = " + std::to_string(LibrarySchema::kLayout + 1));
    }
    ASSERT_FALSE(std::filesystem::exists(file.string() + "-wal"));
    const std::string bytes = test::readBytes(file);
    Settings settings(file);
    SettingsModel& model = settings.model;
    bool measured = false;
    model.onStartLoudness = [&] { measured = true; };
    EXPECT_TRUE(model.canStore());
    EXPECT_EQ(model.notStoredNote(), "");
    QSignalSpy canStore(&model, &SettingsModel::canStoreChanged);
    test::await(model.load());
    EXPECT_FALSE(model.canStore());
    EXPECT_EQ(canStore.count(), 1);
    EXPECT_FALSE(model.notStoredNote().isEmpty());

    const auto shown = [&model] {
        return QStringList{QString::number(model.recentlyAddedLimit()), model.accent(),
                           QString::number(model.neonGlow()), model.appIcon(),
                           QString::number(model.weightedShuffle()),
                           QString::number(model.favoritesPlaylist()),
                           QString::number(model.volumeNormalization()),
                           QString::number(model.findLyrics()), model.folders().join(u'|')};
    };
    const QStringList before = shown();
    struct Change {
        const char* name;
        std::function<void()> make;
        void (SettingsModel::*told)();
    };
    const Change changes[] = {
        {"recently added limit", [&] { model.setRecentlyAddedLimit(60); },
         &SettingsModel::recentlyAddedLimitChanged},
        {"accent", [&] { model.setAccent(QStringLiteral("aqua")); }, &SettingsModel::accentChanged},
        {"neon glow", [&] { model.setNeonGlow(false); }, &SettingsModel::neonGlowChanged},
        {"app icon", [&] { model.setAppIcon(QStringLiteral("black")); },
         &SettingsModel::appIconChanged},
        {"weighted shuffle", [&] { model.setWeightedShuffle(false); },
         &SettingsModel::weightedShuffleChanged},
        {"favorites playlist", [&] { model.setFavoritesPlaylist(false, {}); },
         &SettingsModel::favoritesPlaylistChanged},
        {"volume normalization", [&] { model.setVolumeNormalization(false); },
         &SettingsModel::volumeNormalizationChanged},
        {"find lyrics", [&] { model.setFindLyrics(false); }, &SettingsModel::findLyricsChanged},
        {"a folder added",
         [&] { model.addFolder(QString::fromStdString((home.path() / "Music").string())); },
         &SettingsModel::foldersChanged},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        QSignalSpy told(&model, change.told);
        change.make();
        EXPECT_EQ(shown(), before);
        EXPECT_EQ(told.count(), 1) << "a control that moved is shown the kept value";
    }
    model.startLoudnessMeasurement();
    EXPECT_FALSE(measured);
    model.refresh();
    EXPECT_FALSE(model.isScanning());
    ASSERT_TRUE(model.waitForWork(30000));
    EXPECT_TRUE(test::readBytes(file) == bytes) << "the refused file was changed";
    for (const char* beside : {"-wal", "-shm", "-journal"}) {
        EXPECT_FALSE(std::filesystem::exists(file.string() + beside)) << beside;
    }
}

// A library a newer version wrote: the screen says so, and why, in place of asking for a folder;
// Refresh and a folder added say it again and scan nothing.
TEST(SettingsModel, ALibraryOfANewerLayoutIsSaidToBeRefusedAndWhy) {
    test::ScopedHome home;
    makeLibraryFile();
    {
        Connection(LibraryPaths::databaseFile().string(), OpenMode::ReadWriteCreate)
            .exec("PRAGMA user_version = " + std::to_string(LibrarySchema::kLayout + 1));
    }
    Settings settings(LibraryPaths::databaseFile());
    SettingsModel& model = settings.model;
    test::await(model.load());
    const QString refused = QStringLiteral(
        "This library was written by a newer version of Vorrata (layout %1; this version knows "
        "layouts up to %2). It is left as it is: open it with that version, or a later one.")
                                .arg(LibrarySchema::kLayout + 1)
                                .arg(LibrarySchema::kLayout);
    EXPECT_EQ(model.scanProgress(), refused);
    for (int press = 0; press < 2; ++press) {
        model.refresh();
        EXPECT_FALSE(model.isScanning());
        EXPECT_EQ(model.scanProgress(), refused);
    }
    model.addFolder(QString::fromStdString((home.path() / "Music").string()));
    model.refresh();
    EXPECT_FALSE(model.isScanning());
    EXPECT_EQ(model.scanProgress(), refused);
}

} // namespace
} // namespace vorrata
