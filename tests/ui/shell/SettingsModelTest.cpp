#include "ui/shell/SettingsModel.h"

#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "support/AudioFixture.h"
#include "support/QtPrinters.h"
#include "support/ScopedHome.h"
#include "support/TestEnvironment.h"
#include "LibraryModelTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace vorrata {
namespace {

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
        : refresh(LibraryRefreshSteps::forLibrary(DatabaseOwner::of(databaseFile),
                                                  LibraryPaths::artDirectory())),
          model(SettingsBackend::forLibrary(DatabaseOwner::of(databaseFile)), refresh) {}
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

// The program makes the library file before anything else opens it. Without it, a folder's
// write and the first scan, each on a thread of its own, both make the new file at once, and
// now and then SQLite answers one of them "database is locked" without waiting.
void makeLibraryFile() {
    (void)DatabaseOwner(LibraryPaths::databaseFile()).database();
}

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
        model.addFolder(QString::fromStdString(row.given));
        EXPECT_EQ(model.folders(), QStringList{spelled});
        EXPECT_EQ(model.scanProgress(), row.says);
    }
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

} // namespace
} // namespace vorrata
