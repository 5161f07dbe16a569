// Music folders outside HOME, as a USB disk and a network share are, met with the real pointer
// and keys: the program's own window in an X server, clicks and Ctrl+R from xdotool, what the
// window says read back from its items, the library from its file. Runs through
// tests/ui/search/real-keys, which gives it an X server and a session bus of its own; elsewhere
// it skips.
#include "app/Application.h"
#include "database/DesktopLibraryWriter.h"
#include "database/FavoriteStore.h"
#include "database/PlaylistStore.h"
#include "database/SettingsStore.h"
#include "playback/Player.h"
#include "support/OfflineServices.h"
#include "support/OutsideFolder.h"
#include "support/RealApplication.h"
#include "support/RealInput.h"
#include "support/ScannedAlbum.h"
#include "support/Services.h"
#include "support/TestEnvironment.h"
#include "ui/library/LibraryModel.h"
#include "ui/shell/FolderChooser.h"
#include "ui/shell/RemovalModel.h"
#include "ui/shell/SettingsModel.h"
#include "ui/shell/WindowContext.h"

#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

using test::kRealWaitMs;

// Every song's id, favourite and playlist places in path order: what a folder away must keep.
const QString kSongsAsStored = QStringLiteral(
    "select group_concat(v, ',') from (select s.id || ':' || s.isFavorite || ':' || (select "
    "count(*) from playlist_songs p where p.songId = s.id and p.playlistId not like 'auto_%') "
    "as v from songs s order by s.filePath)");

// The same by title: songs that move to another folder change their place among the paths.
const QString kSongsByTitle = QStringLiteral(
    "select group_concat(v, ',') from (select s.title || ':' || s.id || ':' || s.isFavorite || "
    "':' || (select count(*) from playlist_songs p where p.songId = s.id and p.playlistId not "
    "like 'auto_%') as v from songs s order by s.title)");

QString shownText(QQuickWindow& window, const char* name) {
    QQuickItem* item = test::shownItem(window, QString::fromLatin1(name));
    return item != nullptr ? item->property("text").toString() : QString();
}

void savePicture(QQuickWindow& window, const QString& name) {
    if (const char* folder = std::getenv("VORRATA_REAL_PICTURES")) {
        window.grabWindow().save(QString::fromUtf8(folder) + QLatin1Char('/') + name);
    }
}

std::string idOf(const std::string& title) {
    DesktopLibraryWriter writer;
    return writer.read([&](ReadTransaction& tx) {
        auto statement = tx.prepare("SELECT id FROM songs WHERE title = ?");
        statement.bindAll(title);
        return statement.step() ? statement.row().get<std::string>("id") : std::string();
    });
}

// The item `name` of the music folder's row on the settings screen; null while it is not shown.
QQuickItem* folderRowItem(QQuickWindow& window, const std::filesystem::path& folder,
                          QStringView name) {
    std::vector<QQuickItem*> items;
    test::itemsUnder(window.contentItem(), items);
    for (QQuickItem* item : items) {
        if (item->objectName() == name && item->isVisible() && item->parentItem() != nullptr &&
            item->parentItem()->property("modelData").toString() ==
                QString::fromStdString(folder.string())) {
            return item;
        }
    }
    return nullptr;
}

// The × of the music folder's row on the settings screen; null while it is not shown.
QQuickItem* removeButtonOf(QQuickWindow& window, const std::filesystem::path& folder) {
    return folderRowItem(window, folder, u"removeFolder");
}

// One scan of all the folders into the library of HOME (each scanAlbum scans its own alone).
void scanFolders(const std::vector<std::filesystem::path>& folders) {
    DesktopLibraryWriter writer;
    AVAudioMetadataReader tags;
    writer.applyScan(
        LibraryScanner(tags, LibraryPaths::artDirectory()).scan(folders, writer.scanRecord()));
}

// The program started over the library of HOME, its start-up refresh over.
bool startAndSettle(Application& application) {
    if (!test::startJourney(application, {.focus = false})) {
        return false;
    }
    return test::startScanOver(application) && test::focusWindow(*application.window());
}

// What the library of HOME answers to `query` now.
QString libraryNow(const QString& query) {
    return test::libraryRows(query);
}

// The library of HOME with Anchor in Music and U1 … U5 in `usb`: U1 and U2 favourites, U3 in the
// playlist Road, and `listed` its music folders.
void makeUsbLibrary(const std::filesystem::path& music, const std::filesystem::path& usb,
                    const std::vector<std::filesystem::path>& scanned,
                    const std::vector<std::string>& listed) {
    test::scanAlbum(music, {"Anchor"}, 2);
    test::scanAlbum(usb, {"U1", "U2", "U3", "U4", "U5"}, 2);
    scanFolders(scanned);
    DesktopLibraryWriter writer;
    SettingsStore(writer.database()).setMusicDirectories(listed);
    FavoriteStore(writer.database()).setFavorite(idOf("U1"), true, 1000);
    FavoriteStore(writer.database()).setFavorite(idOf("U2"), true, 1000);
    PlaylistStore playlists(writer.database());
    playlists.addSongsToPlaylist({idOf("U3")}, playlists.createPlaylist("Road"));
}

// Waits for the away notice to say `said`, keeps its picture, and closes it with its OK.
::testing::AssertionResult closeAwayNotice(QQuickWindow& window, const QString& said,
                                           const QString& picture) {
    if (!QTest::qWaitFor([&] { return shownText(window, "folderAwayText") == said; },
                         kRealWaitMs)) {
        return ::testing::AssertionFailure()
               << "the window says \"" << shownText(window, "folderAwayText").toStdString() << "\"";
    }
    QTest::qWait(300);
    savePicture(window, picture);
    test::clickShown(window, QStringLiteral("folderAwayOk"));
    if (!QTest::qWaitFor(
            [&] { return test::shownItem(window, QStringLiteral("folderAwayText")) == nullptr; },
            kRealWaitMs)) {
        return ::testing::AssertionFailure() << "the notice stays up after its OK";
    }
    return ::testing::AssertionSuccess();
}

// A refresh under Ctrl+R, over once its status line says the library is updated.
::testing::AssertionResult refreshWithCtrlR(SettingsModel& settings) {
    test::pressKey(QStringLiteral("ctrl+r"));
    if (!QTest::qWaitFor(
            [&] {
                return !settings.isScanning() &&
                       settings.scanProgress().startsWith(u"Library updated");
            },
            kRealWaitMs)) {
        return ::testing::AssertionFailure() << settings.scanProgress().toStdString();
    }
    return ::testing::AssertionSuccess();
}

// A music folder outside HOME with five songs, two of them favourites and one in a playlist,
// renamed away and back twice, each time with Ctrl+R: away, the window says so, naming it and
// its songs; the songs stay listed, and playing one says its folder is not connected; back,
// nothing is said and every song has its id, favourite and playlist place.
TEST(RealMusicFolders, AFolderAwayAndBackKeepsItsSongsAndTheWindowSaysItWasAway) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    VORRATA_REQUIRE_SERVICE("pulse");
    const std::filesystem::path music = test::temporaryHome() / "Music";
    test::OutsideFolder usb("USB");
    makeUsbLibrary(music, usb.path(), {music, usb.path()}, {music.string(), usb.path().string()});
    const QString stored = libraryNow(kSongsAsStored);
    ASSERT_EQ(stored.count(u':'), 12) << stored.toStdString();

    Application application(test::offlineApplicationOptions());
    ASSERT_TRUE(startAndSettle(application));
    QQuickWindow& window = *application.window();
    application.windowContext()->select(Destination::Kind::Songs);
    const std::filesystem::path aside = usb.aside();

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::rename(usb.path(), aside);
        test::pressKey(QStringLiteral("ctrl+r"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return shownText(window, "folderAwayText") ==
                       u"USB is not connected; its 5 songs are kept.";
            },
            kRealWaitMs))
            << "the window says \"" << shownText(window, "folderAwayText").toStdString() << "\"";
        QTest::qWait(300);
        savePicture(window, QStringLiteral("folder-away-%1.png").arg(round));
        test::clickShown(window, QStringLiteral("folderAwayOk"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::shownItem(window, QStringLiteral("folderAwayText")) == nullptr; },
            kRealWaitMs));
        EXPECT_EQ(test::libraryAnswer(kSongsAsStored, stored), stored);

        // Still listed; played, the notice says the folder is away, of U4, where the queue
        // stops.
        QQuickItem* row = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                row = test::songRow(window.contentItem(), QStringLiteral("U4"));
                return row != nullptr && row->width() > 0;
            },
            kRealWaitMs));
        (void)test::stillPoint(*row);
        // On the title, away from the artwork (whose single click plays too).
        const QPoint title =
            test::screenPoint(*row, QPointF(row->width() * 0.3, row->height() / 2));
        test::xdotool({QStringLiteral("mousemove"), QString::number(title.x()),
                       QString::number(title.y()), QStringLiteral("click"),
                       QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                       QStringLiteral("80"), QStringLiteral("1")});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return shownText(window, "playbackProblemHeadline") ==
                           u"This song's file is missing" &&
                       shownText(window, "playbackProblemSong") == u"U4 by Ann" &&
                       !application.player().isOpening() &&
                       shownText(window, "playbackProblemFolderAway") ==
                           u"\u201CUSB\u201D is not connected; its songs stay in the library "
                           u"until it is back.";
            },
            kRealWaitMs))
            << "the notice says \"" << shownText(window, "playbackProblemFolderAway").toStdString()
            << "\"";
        test::clickShown(window, QStringLiteral("playbackProblemOk"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return test::shownItem(window, QStringLiteral("playbackProblemHeadline")) ==
                       nullptr;
            },
            kRealWaitMs));

        std::filesystem::rename(aside, usb.path());
        test::pressKey(QStringLiteral("ctrl+r"));
        SettingsModel& settings = application.settings();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !settings.isScanning() &&
                       settings.scanProgress() == u"Library updated. 6 tracks.";
            },
            kRealWaitMs))
            << settings.scanProgress().toStdString();
        EXPECT_EQ(test::shownItem(window, QStringLiteral("folderAwayText")), nullptr);
        EXPECT_EQ(test::libraryAnswer(kSongsAsStored, stored), stored);
    }
}

// A music folder listed inside another (a disk mounted in a listed folder, itself listed) taken
// out of it and put back, twice, each time with Ctrl+R: away, the window names it and its
// songs; every song keeps its id, favourite and playlist place, away and back (the file).
TEST(RealMusicFolders, AFolderInsideAListedOneAwayAndBackKeepsItsSongs) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    const std::filesystem::path music = test::temporaryHome() / "Music";
    test::OutsideFolder ext("ext");
    const std::filesystem::path usb = ext.path() / "USB";
    // ext holds a song of its own, so it is there while USB is not.
    test::scanAlbum(ext.path(), {"E1"}, 2);
    makeUsbLibrary(music, usb, {music, ext.path()},
                   {music.string(), ext.path().string(), usb.string()});
    const QString stored = libraryNow(kSongsAsStored);
    ASSERT_EQ(stored.count(u':'), 14) << stored.toStdString();

    Application application(test::offlineApplicationOptions());
    ASSERT_TRUE(startAndSettle(application));
    QQuickWindow& window = *application.window();
    SettingsModel& settings = application.settings();
    application.windowContext()->select(Destination::Kind::Songs);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::rename(usb, ext.aside());
        test::pressKey(QStringLiteral("ctrl+r"));
        ASSERT_TRUE(closeAwayNotice(window,
                                    QStringLiteral("USB is not connected; its 5 songs are kept."),
                                    QStringLiteral("nested-away-%1.png").arg(round)));
        EXPECT_EQ(test::libraryAnswer(kSongsAsStored, stored), stored);

        std::filesystem::rename(ext.aside(), usb);
        ASSERT_TRUE(refreshWithCtrlR(settings));
        EXPECT_EQ(test::shownItem(window, QStringLiteral("folderAwayText")), nullptr);
        EXPECT_EQ(test::libraryAnswer(kSongsAsStored, stored), stored);
    }
}

// A disk that is away comes back under another name, twice: once outside every music folder,
// listed by the person through "Add Directory" with the path typed, and once inside a listed
// folder. Ctrl+R finds the away folder's songs there: the window says where, every song keeps
// its id, favourite and playlist place and none is listed twice (the file); the × of the old
// folder says its songs were found and stay, and Remove keeps them.
TEST(RealMusicFolders, AFolderBackUnderAnotherNameKeepsItsSongs) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    const std::filesystem::path music = test::temporaryHome() / "Music";
    test::OutsideFolder ext("ext");
    test::OutsideFolder usb("USB");
    test::OutsideFolder usb2("USB2");
    makeUsbLibrary(music, usb.path(), {music, usb.path()},
                   {music.string(), ext.path().string(), usb.path().string()});
    std::filesystem::create_directories(ext.path());
    const QString stored = libraryNow(kSongsByTitle);
    ASSERT_EQ(stored.count(u':'), 18) << stored.toStdString();

    Application application(test::offlineApplicationOptions());
    ASSERT_TRUE(startAndSettle(application));
    QQuickWindow& window = *application.window();
    SettingsModel& settings = application.settings();
    FolderChooser& chooser = application.folderChooser();
    application.windowContext()->select(Destination::Kind::Settings);

    struct Round {
        std::filesystem::path from;
        std::filesystem::path to;
        bool add; // the person lists it; else it lies in the listed ext
        const char* said;
        const char* question;
    };
    const Round rounds[] = {
        {usb.path(), usb2.path(), true, "USB is not connected; its 5 songs were found in USB2.",
         "Remove \u201CUSB\u201D from the music folders? Its 5 songs were found in "
         "\u201CUSB2\u201D and stay in the library."},
        {usb2.path(), ext.path() / "USB3", false,
         "USB2 is not connected; its 5 songs were found in USB3.",
         "Remove \u201CUSB2\u201D from the music folders? Its 5 songs were found in "
         "\u201CUSB3\u201D and stay in the library."},
    };
    int picture = 0;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.said);
        std::filesystem::rename(round.from, round.to);
        if (round.add) {
            test::clickShown(window, QStringLiteral("addDirectory"));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    QQuickItem* field = test::shownItem(window, QStringLiteral("folderPath"));
                    return chooser.isShown() && field != nullptr && field->hasActiveFocus();
                },
                kRealWaitMs));
            const QString typed = QString::fromStdString(round.to.string());
            test::xdotool(
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), typed});
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return test::shownItem(window, QStringLiteral("folderPath"))
                               ->property("text")
                               .toString() == typed;
                },
                kRealWaitMs));
            test::clickShown(window, QStringLiteral("folderAdd"));
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return settings.folders().contains(typed); }, kRealWaitMs));
        }
        test::pressKey(QStringLiteral("ctrl+r"));
        ASSERT_TRUE(closeAwayNotice(window, QString::fromUtf8(round.said),
                                    QStringLiteral("found-elsewhere-%1.png").arg(++picture)));
        EXPECT_EQ(test::libraryAnswer(kSongsByTitle, stored), stored);
        // The old folder's row says it too, once the notice is gone.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QQuickItem* note = folderRowItem(window, round.from, u"folderNote");
                return note != nullptr &&
                       note->property("text").toString() == QString::fromUtf8(round.said);
            },
            kRealWaitMs));

        QQuickItem* remove = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                remove = removeButtonOf(window, round.from);
                return remove != nullptr && remove->width() > 0;
            },
            kRealWaitMs));
        test::clickWhenStill(*remove);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return shownText(window, "removeFolderText") == QString::fromUtf8(round.question);
            },
            kRealWaitMs))
            << "the question reads \"" << shownText(window, "removeFolderText").toStdString()
            << "\"";
        QTest::qWait(300);
        savePicture(window, QStringLiteral("found-elsewhere-question-%1.png").arg(picture));
        test::clickShown(window, QStringLiteral("removeFolderConfirm"));
        const QString from = QString::fromStdString(round.from.string());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !settings.folders().contains(from); }, kRealWaitMs));
        ASSERT_TRUE(refreshWithCtrlR(settings));
        EXPECT_EQ(test::libraryAnswer(kSongsByTitle, stored), stored);
        EXPECT_EQ(test::shownItem(window, QStringLiteral("folderAwayText")), nullptr);
    }
}

// The settings screen's × of a music folder asks first, naming the folder and its songs: Cancel
// keeps both, Remove takes the folder and its songs (with their favourite and playlist place)
// out of the library and leaves the files. Each answer twice, over two folders.
TEST(RealMusicFolders, RemovingAFolderAsksFirstWithItsSongCount) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    const std::filesystem::path music = test::temporaryHome() / "Music";
    test::OutsideFolder usb("USB");
    test::OutsideFolder nas("NAS");
    test::scanAlbum(music, {"Anchor"}, 2);
    test::scanAlbum(usb.path(), {"U1", "U2", "U3", "U4", "U5"}, 2);
    test::scanAlbum(nas.path(), {"N1", "N2"}, 2);
    scanFolders({music, usb.path(), nas.path()});
    {
        DesktopLibraryWriter writer;
        SettingsStore(writer.database())
            .setMusicDirectories({music.string(), usb.path().string(), nas.path().string()});
        FavoriteStore(writer.database()).setFavorite(idOf("U1"), true, 1000);
        PlaylistStore playlists(writer.database());
        playlists.addSongsToPlaylist({idOf("N1")}, playlists.createPlaylist("Road"));
    }
    Application application(test::offlineApplicationOptions());
    ASSERT_TRUE(startAndSettle(application));
    QQuickWindow& window = *application.window();
    application.windowContext()->select(Destination::Kind::Settings);
    SettingsModel& settings = application.settings();

    struct Round {
        const test::OutsideFolder& folder;
        const char* question;
        const char* before; // the titles before, and after a Cancel
        const char* left;   // the titles left after Remove
    };
    const Round rounds[] = {
        {usb, "Remove \u201CUSB\u201D and its 5 songs from the library? The files are not deleted.",
         "Anchor,N1,N2,U1,U2,U3,U4,U5", "Anchor,N1,N2"},
        {nas, "Remove \u201CNAS\u201D and its 2 songs from the library? The files are not deleted.",
         "Anchor,N1,N2", "Anchor"},
    };
    const QString titles = QStringLiteral(
        "select group_concat(title, ',') from (select title from songs order by title)");
    int picture = 0;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.question);
        for (const char* answer : {"removeFolderCancel", "removeFolderConfirm"}) {
            QQuickItem* remove = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    remove = removeButtonOf(window, round.folder.path());
                    return remove != nullptr && remove->width() > 0;
                },
                kRealWaitMs))
                << "the folders listed: " << settings.folders().join(u' ').toStdString();
            test::clickWhenStill(*remove);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return shownText(window, "removeFolderText") ==
                           QString::fromUtf8(round.question);
                },
                kRealWaitMs))
                << "the question reads \"" << shownText(window, "removeFolderText").toStdString()
                << "\"";
            QTest::qWait(300);
            savePicture(window, QStringLiteral("remove-folder-%1.png").arg(++picture));
            test::clickShown(window, QString::fromLatin1(answer));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return test::shownItem(window, QStringLiteral("removeFolderText")) == nullptr;
                },
                kRealWaitMs));
            if (answer == std::string_view("removeFolderCancel")) {
                EXPECT_TRUE(settings.folders().contains(
                    QString::fromStdString(round.folder.path().string())));
                QTest::qWait(300); // nothing may follow a Cancel
                EXPECT_EQ(test::libraryAnswer(titles, QString::fromUtf8(round.before)),
                          QString::fromUtf8(round.before));
            } else {
                EXPECT_EQ(test::libraryAnswer(titles, QString::fromUtf8(round.left)),
                          QString::fromUtf8(round.left));
                EXPECT_FALSE(settings.folders().contains(
                    QString::fromStdString(round.folder.path().string())));
                EXPECT_TRUE(std::filesystem::exists(round.folder.path() / "song0.flac"));
            }
        }
    }
    EXPECT_EQ(test::libraryAnswer(QStringLiteral("select count(*) from playlist_songs where "
                                                 "playlistId not like 'auto_%'"),
                                  QStringLiteral("0")),
              QStringLiteral("0"));
    EXPECT_EQ(settings.folders(), QStringList{QString::fromStdString(music.string())});
}

// The refresh's result and Volume Normalization's count speak of the songs the library holds:
// a song and an artist removed with their files kept leave both at once and at every Ctrl+R;
// the songs of a folder away are counted while they are kept; and once that folder is removed
// with its ×, both lines count what is left, and nothing says it is away.
TEST(RealMusicFolders, TheRefreshAndTheLoudnessCountWhatTheLibraryHolds) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    const std::filesystem::path music = test::temporaryHome() / "Music";
    test::OutsideFolder lib("lib");
    std::filesystem::create_directories(music);
    for (const auto& [title, artist] :
         {std::pair("Solo", "Ann"), std::pair("Duet One", "Bo"), std::pair("Duet Two", "Bo")}) {
        test::makeAudioFile(
            music, title,
            test::AudioSpec().format("flac").seconds(1).tag("title", title).tag("artist", artist));
    }
    test::scanAlbum(lib.path(), {"L1", "L2"}, 1);
    scanFolders({music, lib.path()});
    {
        DesktopLibraryWriter writer;
        SettingsStore(writer.database()).setMusicDirectories({music.string(), lib.path().string()});
    }
    const QString bo = DesktopLibraryWriter().read([](ReadTransaction& tx) {
        auto statement = tx.prepare("SELECT artistId FROM songs WHERE title = 'Duet One'");
        return statement.step()
                   ? QString::fromStdString(statement.row().get<std::string>("artistId"))
                   : QString();
    });
    Application application(test::offlineApplicationOptions());
    ASSERT_TRUE(startAndSettle(application));
    QQuickWindow& window = *application.window();
    application.windowContext()->select(Destination::Kind::Settings);
    SettingsModel& settings = application.settings();
    const auto lines = [&](const char* refreshed, const char* measured) {
        return QTest::qWaitFor(
            [&] {
                return shownText(window, "scanStatus") == QString::fromUtf8(refreshed) &&
                       shownText(window, "loudnessSummary") == QString::fromUtf8(measured);
            },
            kRealWaitMs);
    };
    // Ctrl+R, once the refresh before it is over; returns once this one has ended.
    const auto refresh = [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !settings.isScanning(); }, kRealWaitMs));
        QSignalSpy scanning(&settings, &SettingsModel::isScanningChanged);
        test::pressKey(QStringLiteral("ctrl+r"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return scanning.count() >= 2 && !settings.isScanning(); },
                                    kRealWaitMs));
    };
    const auto removeKeepingFiles = [&](const std::function<void(RemovalModel&)>& request) {
        request(*application.windowContext()->removal());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::shownItem(window, QStringLiteral("keepButton")) != nullptr; },
            kRealWaitMs));
        test::clickShown(window, QStringLiteral("keepButton"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::shownItem(window, QStringLiteral("keepButton")) == nullptr; },
            kRealWaitMs));
    };

    test::clickShown(window, QStringLiteral("normalizeLibrary"));
    ASSERT_TRUE(lines("Library updated. 5 tracks.", "5 tracks measured"))
        << shownText(window, "loudnessSummary").toStdString();

    ASSERT_NO_FATAL_FAILURE(removeKeepingFiles([&](RemovalModel& removal) {
        removal.requestSong(QString::fromStdString(idOf("Solo")), QStringLiteral("Solo"));
    }));
    ASSERT_NO_FATAL_FAILURE(removeKeepingFiles(
        [&](RemovalModel& removal) { removal.requestArtist(bo, QStringLiteral("Bo"), 2); }));
    EXPECT_TRUE(lines("Library updated. 2 tracks.", "2 tracks measured"))
        << shownText(window, "scanStatus").toStdString();
    for (int press = 0; press < 2; ++press) {
        ASSERT_NO_FATAL_FAILURE(refresh());
        EXPECT_TRUE(lines("Library updated. 2 tracks.", "2 tracks measured"))
            << "press " << press << ": " << shownText(window, "scanStatus").toStdString();
    }

    std::filesystem::rename(lib.path(), lib.aside());
    ASSERT_NO_FATAL_FAILURE(refresh());
    ASSERT_TRUE(lines("Library updated. 2 tracks. lib is not connected; its 2 songs are kept.",
                      "2 tracks measured"))
        << shownText(window, "scanStatus").toStdString();
    test::clickShown(window, QStringLiteral("folderAwayOk"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::shownItem(window, QStringLiteral("folderAwayText")) == nullptr; },
        kRealWaitMs));

    QQuickItem* remove = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            remove = removeButtonOf(window, lib.path());
            return remove != nullptr && remove->width() > 0;
        },
        kRealWaitMs));
    test::clickWhenStill(*remove);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::shownItem(window, QStringLiteral("removeFolderConfirm")) != nullptr; },
        kRealWaitMs));
    test::clickShown(window, QStringLiteral("removeFolderConfirm"));
    EXPECT_TRUE(lines("Library updated. 0 tracks.", "0 tracks measured"))
        << shownText(window, "scanStatus").toStdString() << "; "
        << shownText(window, "loudnessSummary").toStdString();
    savePicture(window, QStringLiteral("counts-after-removal.png"));
    EXPECT_EQ(test::shownItem(window, QStringLiteral("folderAwayText")), nullptr);
    EXPECT_EQ(
        test::libraryAnswer(QStringLiteral("select count(*) from songs"), QStringLiteral("0")),
        QStringLiteral("0"));
}

} // namespace
} // namespace vorrata
