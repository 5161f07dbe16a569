// The window's first steps driven by a real pointer and real keys: the program's own window in
// an X server, xdotool moving the pointer and pressing keys through the server's test
// extension, the result read back from the models, the library file and the process.
// Runs through tests/ui/search/real-keys, which gives it an X server and a session bus of its
// own (with no file-chooser portal, so the window's own chooser answers); elsewhere it skips.
#include "app/Application.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "lyrics/LibraryEnricher.h"
#include "fakes/FakeHttpServer.h"
#include "support/AudioFixture.h"
#include "support/OfflineServices.h"
#include "support/RealApplication.h"
#include "support/RealInput.h"
#include "support/ScannedAlbum.h"
#include "support/SmallDisk.h"
#include "support/TestEnvironment.h"
#include "support/ToolRun.h"
#include "ui/shell/FolderChooser.h"
#include "ui/library/LibraryEditChain.h"
#include "ui/library/LibraryModel.h"
#include "ui/shell/SettingsModel.h"
#include "ui/shell/WindowContext.h"
#include "library/PlaybackContext.h"
#include "playback/Player.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlEngineExtensionPlugin>
#include <QScopeGuard>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

using test::kRealWaitMs;
using test::runReal;
using test::xdotool;
constexpr int kWaitMs = kRealWaitMs;

bool underX() {
    return QGuiApplication::platformName() == u"xcb";
}

QQuickItem* itemNamed(QQuickWindow& window, const char* name) {
    return window.findChild<QQuickItem*>(QString::fromLatin1(name));
}

void click(QQuickWindow& window, const char* name) {
    test::clickShown(window, QString::fromLatin1(name));
}

QString sqlite(const QString& query) {
    return test::libraryRows(query);
}

// The X window a started program has mapped, or empty while it has none.
QString mappedWindowOf(const QProcess& program) {
    const test::ToolRun found =
        test::runTool(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--pid"), QString::number(program.processId())},
                      5000);
    return found.output.section('\n', 0, 0).trimmed();
}

// Starts the program and puts its window, once the library shows, in the screen's corner at
// the size the journeys' pointer positions take; null (a failure said) when it does not come.
QQuickWindow* startAtTheCorner(Application& application) {
    const ::testing::AssertionResult shown = test::startJourney(application, {.focus = false});
    if (!shown) {
        ADD_FAILURE() << shown.message();
        return nullptr;
    }
    return application.window();
}

// The program offline, its keys in memory.
Application::Options offlineOptions() {
    Application::Options options;
    options.services = test::offlineServices(QUrl(QStringLiteral("http://127.0.0.1:9")));
    options.memoryKeyStore = true;
    return options;
}

// The window at the corner with the settings screen shown and the keyboard on it; null (a
// failure said) when it does not come.
QQuickWindow* openSettings(Application& application) {
    QQuickWindow* window = startAtTheCorner(application);
    if (window == nullptr) {
        return nullptr;
    }
    application.windowContext()->select(Destination::Kind::Settings);
    if (!test::focusWindow(*window)) {
        ADD_FAILURE() << "the window did not take the keyboard";
        return nullptr;
    }
    return window;
}

TEST(RealShell, AMusicFolderIsChosenByTypingItsPathAndTheRefreshScansIt) {
    if (!underX()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    // A first start: songs in a folder, none of them in the library yet.
    const std::filesystem::path music = test::temporaryHome() / "Music" / "Harbour Sessions";
    std::filesystem::create_directories(music);
    // As a desktop's first login leaves it: the music folder named in the user-dirs file.
    std::filesystem::create_directories(test::temporaryHome() / ".config");
    {
        QFile dirs(
            QString::fromStdString((test::temporaryHome() / ".config/user-dirs.dirs").string()));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_MUSIC_DIR=\"$HOME/Music\"\n");
    }
    for (const char* title : {"Harbour Lights", "Tide"}) {
        test::makeAudioFile(music, title,
                            test::AudioSpec()
                                .format("flac")
                                .seconds(2)
                                .tag("title", title)
                                .tag("artist", "Ann")
                                .tag("album", "Harbour"));
    }
    // The album art catalogue holds its answer until the test has looked at the window.
    test::FakeHttpServer catalogue;
    std::atomic<bool> answer{false};
    catalogue.setHandler([&answer](const test::FakeRequest&) {
        while (!answer.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return test::FakeReply::json(R"({"resultCount": 0, "results": []})");
    });
    const auto release = qScopeGuard([&answer] { answer = true; });
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Application::Options options;
    options.services = test::offlineServices(QUrl(QStringLiteral("http://127.0.0.1:9")));
    options.services.albumSearchBase = catalogue.url();
    options.services.albumSearchInterval = std::chrono::milliseconds(0);
    options.services.lookupTimeout = std::chrono::minutes(5);
    options.memoryKeyStore = true;
    Application application(std::move(options));
    QQuickWindow* const shown = startAtTheCorner(application);
    ASSERT_NE(shown, nullptr);
    QQuickWindow& window = *shown;
    application.windowContext()->select(Destination::Kind::Settings);
    ASSERT_TRUE(test::focusWindow(window));
    SettingsModel& settings = application.settings();
    FolderChooser& chooser = application.folderChooser();

    // The chooser is up, listing the music folder, its field taking the keys.
    const auto chooserReady = [&] {
        QQuickItem* field = itemNamed(window, "folderPath");
        return chooser.isShown() && field != nullptr && field->hasActiveFocus() &&
               chooser.folder() == QString::fromStdString(music.parent_path().string());
    };

    // Refresh with no folder says what to do first.
    click(window, "refreshLibrary");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return settings.scanProgress() == u"Add a music folder first."; }, kWaitMs));

    // "Add Directory" opens the window's own chooser in the music folder; Escape closes it and
    // nothing is added.
    click(window, "addDirectory");
    ASSERT_TRUE(QTest::qWaitFor(chooserReady, kWaitMs));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chooser.isShown(); }, kWaitMs));
    EXPECT_TRUE(settings.folders().isEmpty());

    // Typed over the field's selected text, then "Add": the folder is listed and the hint goes.
    click(window, "addDirectory");
    ASSERT_TRUE(QTest::qWaitFor(chooserReady, kWaitMs));
    const QString typed = QString::fromStdString(music.string());
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), typed});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return itemNamed(window, "folderPath")->property("text").toString() == typed; },
        kWaitMs));
    click(window, "folderAdd");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chooser.isShown(); }, kWaitMs));
    EXPECT_EQ(settings.folders(), QStringList{typed});
    EXPECT_EQ(settings.scanProgress(), QString());
    EXPECT_FALSE(itemNamed(window, "scanStatus")->isVisible());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return sqlite(
                       QStringLiteral("select value from settings where key = 'music_directories'"))
                .contains(QStringLiteral("Harbour Sessions"));
        },
        kWaitMs));

    // Refresh scans it: the button shows its indicator while the scan runs, whole, not dimmed.
    // Two songs scan within one turn of the event loop, so the button is looked at when the
    // scan starts and when it ends, not by polling for a state that may already be gone.
    QQuickItem* refresh = itemNamed(window, "refreshLibrary");
    QQuickItem* indicator = refresh->findChild<QQuickItem*>(QStringLiteral("busyIndicator"));
    ASSERT_NE(indicator, nullptr);
    struct Seen {
        int starts = 0;
        int ends = 0;
        bool indicatorWhileScanning = false;
        double opacityWhileScanning = 0;
    } seen;
    // The button of the settings screen shown now: another screen in between makes it anew.
    const QMetaObject::Connection watch =
        QObject::connect(&settings, &SettingsModel::isScanningChanged, [&] {
            if (settings.isScanning()) {
                ++seen.starts;
                QQuickItem* button = test::shownItem(window, QStringLiteral("refreshLibrary"));
                QQuickItem* busy =
                    button != nullptr
                        ? button->findChild<QQuickItem*>(QStringLiteral("busyIndicator"))
                        : nullptr;
                seen.indicatorWhileScanning = busy != nullptr && busy->isVisible();
                seen.opacityWhileScanning = button != nullptr ? button->opacity() : 0;
            } else {
                ++seen.ends;
            }
        });
    click(window, "refreshLibrary");

    // While the art lookup waits on the catalogue, the refresh is over: the albums screen shows
    // the album, the button is live again, the status line keeps the scan's result and the
    // lookups' own line tells their progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catalogue.requests().empty(); }, 2 * kWaitMs));
    EXPECT_EQ(application.library()->albums().size(), 1U);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.ends == 1; }, kWaitMs))
        << "the art lookups held the refresh; status: " << settings.scanProgress().toStdString();
    EXPECT_EQ(seen.starts, 1);
    EXPECT_TRUE(seen.indicatorWhileScanning);
    EXPECT_EQ(seen.opacityWhileScanning, 1.0);
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return settings.lookupProgress() == u"Downloading album art (1/1)"; }, kWaitMs))
        << settings.lookupProgress().toStdString();
    EXPECT_EQ(settings.scanProgress(), QStringLiteral("Library updated. 2 tracks."));
    application.windowContext()->select(Destination::Kind::Albums);
    QQuickItem* count = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            count = test::shownItem(window, QStringLiteral("countText"));
            return count != nullptr && count->property("text").toString() == u"1 album";
        },
        kWaitMs))
        << (count != nullptr ? count->property("text").toString().toStdString() : "no count");
    EXPECT_EQ(test::shownItem(window, QStringLiteral("emptyState")), nullptr);

    // Ctrl+R while the lookup still waits on the catalogue, twice: each time the scan starts at
    // once and ends, a song added meanwhile shows, and the lookups come again after it.
    application.windowContext()->select(Destination::Kind::Settings);
    for (int round = 2; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const std::string title = "Added " + std::to_string(round);
        test::makeAudioFile(music, title.c_str(),
                            test::AudioSpec()
                                .format("flac")
                                .seconds(2)
                                .tag("title", title)
                                .tag("artist", "Ann")
                                .tag("album", "Harbour"));
        ASSERT_TRUE(test::focusWindow(window));
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+r")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.ends == round; }, 2 * kWaitMs))
            << "Ctrl+R did not scan (started " << seen.starts
            << " times); status: " << settings.scanProgress().toStdString();
        EXPECT_EQ(seen.starts, round);
        EXPECT_TRUE(seen.indicatorWhileScanning);
        EXPECT_EQ(seen.opacityWhileScanning, 1.0);
        EXPECT_EQ(sqlite(QStringLiteral("select count(*) from songs")), QString::number(round + 1));
        EXPECT_TRUE(settings.isLookingUp());
    }
    if (const char* shot = std::getenv("VORRATA_REAL_PICTURES")) {
        QTest::qWait(500);
        window.grabWindow().save(QString::fromUtf8(shot) + QStringLiteral("/refresh-lookups.png"));
    }
    answer = true;
    application.windowContext()->select(Destination::Kind::Settings);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            refresh = test::shownItem(window, QStringLiteral("refreshLibrary"));
            return refresh != nullptr;
        },
        kWaitMs));
    indicator = refresh->findChild<QQuickItem*>(QStringLiteral("busyIndicator"));
    ASSERT_NE(indicator, nullptr);
    QObject::disconnect(watch);
    EXPECT_EQ(seen.starts, 3);
    EXPECT_EQ(sqlite(QStringLiteral("select count(*) from songs")), QStringLiteral("4"));
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_TRUE(refresh->isEnabled());
}

// Ctrl+R with no network, twice: the status line says what the scan found, two unreadable
// files among the songs, and keeps saying it while the picture lookups wait for the network,
// which their own line says under it.
TEST(RealShell, AnOfflineRefreshShowsItsResultBesideTheLookupsThatWaitForTheNetwork) {
    if (!underX()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    const auto music = test::temporaryHome() / "Music";
    test::scanAlbum(music, {"Harbour Lights", "Harbour Rain", "Harbour Fog"}, 1);
    std::ofstream(music / "broken-1.flac") << "not audio";
    std::ofstream(music / "broken-2.flac") << "not audio either";
    DesktopLibraryWriter().setMusicDirectories({music.string()});
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Application::Options options;
    options.services = test::offlineServices();
    options.memoryKeyStore = true;
    Application application(std::move(options));
    QQuickWindow* const shown = startAtTheCorner(application);
    ASSERT_NE(shown, nullptr);
    QQuickWindow& window = *shown;
    application.windowContext()->select(Destination::Kind::Settings);
    QQuickItem* status = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (status = test::shownItem(window, QStringLiteral("refreshLibrary"))); },
        kWaitMs));
    status = itemNamed(window, "scanStatus");
    QQuickItem* lookups = itemNamed(window, "lookupStatus");
    ASSERT_NE(status, nullptr);
    ASSERT_NE(lookups, nullptr) << "no line of the lookups' own";
    SettingsModel& settings = application.settings();
    const QString result =
        QStringLiteral("Library updated. 3 tracks. 2 file(s) could not be read.");
    const QString waiting = QString::fromUtf8(LibraryEnricher::kWaitingForNetwork.data(),
                                              LibraryEnricher::kWaitingForNetwork.size());
    ASSERT_TRUE(test::startScanOver(application)) << settings.scanProgress().toStdString();
    // A scan of three small files may start and end between two looks: its end is counted.
    int scans = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&settings, &SettingsModel::isScanningChanged,
                         [&] { scans += settings.isScanning() ? 0 : 1; });
    const auto disconnect = qScopeGuard([&] { QObject::disconnect(counting); });
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(test::focusWindow(window));
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+r")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return scans == round; }, 2 * kWaitMs))
            << "Ctrl+R did not scan";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return lookups->isVisible() && lookups->property("text") == waiting; }, kWaitMs))
            << "the lookups say: " << lookups->property("text").toString().toStdString();
        // Read as a person reads it, a while after: the result is still there, above.
        QTest::qWait(1500);
        EXPECT_TRUE(status->isVisible());
        EXPECT_EQ(status->property("text").toString(), result);
        EXPECT_EQ(lookups->property("text").toString(), waiting);
        EXPECT_GT(lookups->mapToScene(QPointF(0, 0)).y(), status->mapToScene(QPointF(0, 0)).y())
            << "the lookups' line is not under the result";
        if (const char* shot = std::getenv("VORRATA_REAL_PICTURES")) {
            window.grabWindow().save(QString::fromUtf8(shot) +
                                     QStringLiteral("/refresh-offline-%1.png").arg(round));
        }
    }
}

// A folder listed already, chosen again in the window's own chooser, twice: the chooser says
// so under its field and stays, and no longer proposes it; a linked folder inside the music
// folder, which the scan does not follow, is named in the refresh's status line.
TEST(RealShell, AFolderListedAlreadyAndALinkedFolderAreSaid) {
    if (!underX()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    const std::filesystem::path music = test::temporaryHome() / "Music";
    const std::filesystem::path elsewhere = test::temporaryHome() / "Elsewhere" / "Jazz";
    std::filesystem::create_directories(music);
    std::filesystem::create_directories(elsewhere);
    test::makeAudioFile(music, "Harbour Lights",
                        test::AudioSpec().format("flac").seconds(1).tag("title", "Harbour Lights"));
    test::makeAudioFile(elsewhere, "Blue",
                        test::AudioSpec().format("flac").seconds(1).tag("title", "Blue"));
    std::filesystem::create_directory_symlink(elsewhere, music / "Jazz");
    std::filesystem::create_directories(test::temporaryHome() / ".config");
    {
        QFile dirs(
            QString::fromStdString((test::temporaryHome() / ".config/user-dirs.dirs").string()));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_MUSIC_DIR=\"$HOME/Music\"\n");
    }
    Application application(offlineOptions());
    QQuickWindow* const shown = openSettings(application);
    ASSERT_NE(shown, nullptr);
    QQuickWindow& window = *shown;
    SettingsModel& settings = application.settings();
    FolderChooser& chooser = application.folderChooser();
    const QString listed = QString::fromStdString(std::filesystem::canonical(music).string());
    const auto opened = [&] {
        return chooser.isShown() && chooser.folder() == listed &&
               itemNamed(window, "folderPath") != nullptr;
    };

    // First the music folder as the chooser proposes it.
    click(window, "addDirectory");
    ASSERT_TRUE(QTest::qWaitFor(opened, kWaitMs));
    EXPECT_EQ(chooser.proposal(), listed);
    click(window, "folderAdd");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chooser.isShown(); }, kWaitMs));
    ASSERT_EQ(settings.folders(), QStringList{listed});

    const QString said = listed + QStringLiteral(" is already a music folder.");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        click(window, "addDirectory");
        ASSERT_TRUE(QTest::qWaitFor(opened, kWaitMs));
        // Said as soon as it lists the folder, whose path the field leaves out.
        QQuickItem* message = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                message = test::shownItem(window, QStringLiteral("folderMessage"));
                return message != nullptr && message->isVisible() &&
                       message->property("text").toString() == said;
            },
            kWaitMs))
            << chooser.message().toStdString();
        EXPECT_EQ(itemNamed(window, "folderPath")->property("text").toString(), QString());
        // Typed and added anyway: said again, the sheet stays, the list is as it was.
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), listed});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return itemNamed(window, "folderPath")->property("text").toString() == listed; },
            kWaitMs));
        click(window, "folderAdd");
        QTest::qWait(300);
        EXPECT_TRUE(chooser.isShown());
        EXPECT_EQ(chooser.message(), said);
        EXPECT_EQ(settings.folders(), QStringList{listed});
        // The path edited, the line that answered the old one goes.
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                 QStringLiteral("/x")});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return test::shownItem(window, QStringLiteral("folderMessage")) == nullptr; },
            kWaitMs))
            << chooser.message().toStdString();
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chooser.isShown(); }, kWaitMs));
    }
    if (const char* folder = std::getenv("VORRATA_REAL_PICTURES")) {
        click(window, "addDirectory");
        ASSERT_TRUE(QTest::qWaitFor([&] { return chooser.message() == said; }, kWaitMs));
        QTest::qWait(500);
        window.grabWindow().save(QString::fromUtf8(folder) + QStringLiteral("/folder-listed.png"));
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chooser.isShown(); }, kWaitMs));
    }

    // The refresh, twice, names the linked folder it did not follow.
    const QString linked = listed + QStringLiteral("/Jazz");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        click(window, "refreshLibrary");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !settings.isScanning() &&
                       settings.scanProgress().contains(QStringLiteral("The linked folder ") +
                                                        linked + QStringLiteral(" was skipped"));
            },
            kWaitMs))
            << settings.scanProgress().toStdString();
        EXPECT_EQ(sqlite(QStringLiteral("select count(*) from songs")), QStringLiteral("1"));
        QQuickItem* status = test::shownItem(window, QStringLiteral("scanStatus"));
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->isVisible());
    }
    if (const char* folder = std::getenv("VORRATA_REAL_PICTURES")) {
        QTest::qWait(500);
        window.grabWindow().save(QString::fromUtf8(folder) + QStringLiteral("/folder-linked.png"));
    }
}

// The _NET_WM_ICON the window manager reads off the program's window.
QString shownIcon(QQuickWindow& window) {
    // As numbers, the whole picture.
    return runReal(QStringLiteral("xprop"),
                   {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("-f"),
                    QStringLiteral("_NET_WM_ICON"), QStringLiteral("32c"), QStringLiteral("-len"),
                    QStringLiteral("300000"), QStringLiteral("_NET_WM_ICON")})
        .output;
}

// Settings › App Icon changes the running window's icon at once, each way, twice.
TEST(RealShell, TheAppIconChosenInSettingsIsTheWindowsIconAtOnce) {
    if (!underX()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    Application application(offlineOptions());
    QQuickWindow* const shown = openSettings(application);
    ASSERT_NE(shown, nullptr);
    QQuickWindow& window = *shown;
    SettingsModel& settings = application.settings();
    ASSERT_EQ(settings.appIcon(), QStringLiteral("magenta"));
    QString magenta;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            magenta = shownIcon(window);
            return magenta.startsWith(QStringLiteral("_NET_WM_ICON(CARDINAL)")) &&
                   magenta.size() > 100;
        },
        kWaitMs))
        << magenta.left(200).toStdString();
    // The choice lies below the page's fold: the wheel brings it up, as a person scrolls.
    QQuickItem* choice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            choice = test::namedItem(window.contentItem(), QStringLiteral("appIcon-black"), true);
            return choice != nullptr;
        },
        kWaitMs));
    QQuickItem* page =
        test::namedItem(window.contentItem(), QStringLiteral("settingsScroll"), true);
    ASSERT_NE(page, nullptr);
    const QPoint overPage = test::stillPoint(*page);
    for (int turns = 0; turns < 60 && !test::whollyInside(*choice, *page); ++turns) {
        xdotool({QStringLiteral("mousemove"), QString::number(overPage.x()),
                 QString::number(overPage.y()), QStringLiteral("click"), QStringLiteral("5")});
        QTest::qWait(50);
    }
    ASSERT_TRUE(test::whollyInside(*choice, *page));
    QString black;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        test::clickWhenStill(*choice);
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings.appIcon() == u"black"; }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownIcon(window) != magenta; }, kWaitMs))
            << "the window kept the magenta icon";
        if (round == 1) {
            black = shownIcon(window);
        } else {
            EXPECT_EQ(shownIcon(window), black);
        }
        test::clickWhenStill(
            *test::namedItem(window.contentItem(), QStringLiteral("appIcon-magenta"), true));
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings.appIcon() == u"magenta"; }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownIcon(window) == magenta; }, kWaitMs));
    }
}

// Home's "Add a music folder" opens the folder chooser itself, each time it is clicked; the
// Artists filter that matches no one says "No matches" rather than showing a blank page.
TEST(RealShell, HomeAddsAFolderAndAnArtistFilterWithoutAMatchSaysSo) {
    if (!underX()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Application::Options options;
    options.services = test::offlineServices(QUrl(QStringLiteral("http://127.0.0.1:9")));
    options.memoryKeyStore = true;
    {
        Application application(std::move(options));
        QQuickWindow* const shown = startAtTheCorner(application);
        ASSERT_NE(shown, nullptr);
        QQuickWindow& window = *shown;
        ASSERT_TRUE(test::focusWindow(window));
        FolderChooser& chooser = application.folderChooser();
        const RootScreen::Kind home = application.windowContext()->screen();
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            click(window, "addMusicButton");
            ASSERT_TRUE(QTest::qWaitFor([&] { return chooser.isShown(); }, kWaitMs))
                << "the chooser did not open; the screen is "
                << application.windowContext()->screenUrl().toString().toStdString();
            // The window stays home: the chooser opens over it, not over Settings.
            EXPECT_EQ(application.windowContext()->screen(), home);
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            ASSERT_TRUE(QTest::qWaitFor([&] { return !chooser.isShown(); }, kWaitMs));
        }
    }

    test::scanAlbum(test::temporaryHome() / "Music", {"Harbour Lights", "Tide"}, 2);
    Application::Options again;
    again.services = test::offlineServices(QUrl(QStringLiteral("http://127.0.0.1:9")));
    again.memoryKeyStore = true;
    Application application(std::move(again));
    QQuickWindow* const shown = startAtTheCorner(application);
    ASSERT_NE(shown, nullptr);
    QQuickWindow& window = *shown;
    ASSERT_TRUE(test::focusWindow(window));
    application.windowContext()->select(Destination::Kind::Artists);
    click(window, "searchButton");
    QQuickItem* field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            field = test::shownItem(window, QStringLiteral("searchBarField"));
            return field != nullptr && field->hasActiveFocus();
        },
        kWaitMs));
    const auto noMatches = [&] {
        QQuickItem* text = test::shownItem(window, QStringLiteral("noMatches"));
        return text != nullptr && text->property("text").toString() == u"No matches";
    };
    struct Typed {
        const char* keys;
        bool matches;
    };
    for (const Typed& typed : {Typed{"zq", false}, Typed{"", true}, Typed{"xv", false}}) {
        SCOPED_TRACE(typed.keys);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        if (*typed.keys != 0) {
            xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                     QString::fromLatin1(typed.keys)});
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return noMatches() == !typed.matches; }, kWaitMs));
        if (!typed.matches) {
            if (const char* folder = std::getenv("VORRATA_REAL_PICTURES")) {
                window.grabWindow().save(QString::fromUtf8(folder) +
                                         QStringLiteral("/artists-no-matches.png"));
            }
        }
    }
}

// Another program's window over the whole of the program's: nothing of the meter or of the
// title can be seen, so the meter's loop and the title's scrolling rest while the music plays
// on, and take up again as soon as a part shows.
TEST(RealShell, AWindowCoveredWholeRestsItsMeterWhileTheMusicPlays) {
    if (!underX()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    test::scanAlbum(test::temporaryHome() / "Music",
                    {"Calm, a title far longer than the panel has room for"}, 60, 0.5);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Application::Options options;
    options.services = test::offlineServices(QUrl(QStringLiteral("http://127.0.0.1:9")));
    options.memoryKeyStore = true;
    Application application(std::move(options));
    QQuickWindow* const shown = startAtTheCorner(application);
    ASSERT_NE(shown, nullptr);
    QQuickWindow& window = *shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWaitMs));
    Player& player = application.player();
    player.play(application.library()->tracks(), 0, false, PlaybackContext::songs());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return player.isPlaying() && player.isMeterRunning(); }, kWaitMs));
    QQuickItem* const title = itemNamed(window, "trackTitle");
    ASSERT_NE(title, nullptr);
    const auto scrolls = [title] { return title->property("scrolling").toBool(); };
    ASSERT_TRUE(QTest::qWaitFor(scrolls, kWaitMs)) << "the long title scrolls";

    QRasterWindow other;
    other.setFlags(Qt::FramelessWindowHint);
    const QRect whole = window.frameGeometry().adjusted(-20, -20, 20, 20);
    struct Step {
        const char* what;
        QRect cover;
        bool meterRuns;
    };
    const Step steps[] = {
        {"covered whole", whole, false},
        {"the right half uncovered", whole.adjusted(0, 0, -whole.width() / 2, 0), true},
        {"covered whole again", whole, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        other.setGeometry(step.cover);
        other.show();
        other.raise();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return player.isMeterRunning() == step.meterRuns; }, kWaitMs));
        EXPECT_EQ(scrolls(), step.meterRuns);
        EXPECT_TRUE(player.isPlaying());
        EXPECT_TRUE(player.areLoopsRunning()) << "the ticker goes on with the music";
        if (!step.meterRuns) {
            // What was under way as the cover came (a last meter frame, the effects arriving)
            // may still draw once; then three of the ticker's passes, and no frame for any.
            int frames = 0;
            const QMetaObject::Connection counting =
                QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
            QElapsedTimer sinceFrame;
            sinceFrame.start();
            int seen = 0;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    if (std::exchange(seen, frames) != frames) {
                        sinceFrame.restart();
                    }
                    return sinceFrame.elapsed() > 1200;
                },
                kWaitMs))
                << "the covered window never stopped drawing";
            frames = 0;
            const double from = player.positionSec();
            QTest::qWait(1600);
            QObject::disconnect(counting);
            EXPECT_GT(player.positionSec(), from);
            EXPECT_EQ(frames, 0) << "a window nobody sees drew";
        }
    }
    other.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.isMeterRunning(); }, kWaitMs))
        << "the window shown again shows its meter";
    EXPECT_TRUE(scrolls()) << "and scrolls its title";
    // Not in name only: once its rest is over, the title is seen to glide.
    const QRect area =
        title->mapRectToScene(QRectF(0, 0, title->width(), title->height())).toAlignedRect();
    QTest::qWait(2300);
    const QImage before = window.grabWindow().copy(area);
    QTest::qWait(400);
    EXPECT_NE(window.grabWindow().copy(area), before) << "the title stands still";
    player.pause();
}

TEST(RealShell, CtrlQQuitsTheProgram) {
    if (!underX()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    const QString program = qEnvironmentVariable("VORRATA_PROGRAM");
    ASSERT_FALSE(program.isEmpty()) << "VORRATA_PROGRAM names the program";
    QProcess vorrata;
    vorrata.setProcessChannelMode(QProcess::ForwardedChannels);
    vorrata.start(program, {});
    ASSERT_TRUE(vorrata.waitForStarted(kWaitMs));
    // Its window, once the server has mapped it.
    QString window;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            window = mappedWindowOf(vorrata);
            return !window.isEmpty();
        },
        2 * kWaitMs));
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    const bool ended =
        QTest::qWaitFor([&] { return vorrata.state() == QProcess::NotRunning; }, kWaitMs);
    if (!ended) {
        vorrata.kill();
        vorrata.waitForFinished(kWaitMs);
    }
    ASSERT_TRUE(ended) << "Ctrl+Q left the program running";
    EXPECT_EQ(vorrata.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vorrata.exitCode(), 0);
}

// The person's whole road on a full disk: a heart clicked, "Disk Full" read, Ctrl+Q; later the
// disk has room again and the program starts: the favourite is in the library. The quit runs
// the program's own event loop, as main does, so Ctrl+Q ends it for real.
TEST(RealShell, AFavouriteMadeOnAFullDiskOutlivesCtrlQAndIsStoredAtTheNextStart) {
    if (!underX()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    if (!test::SmallDisk::available()) {
        GTEST_SKIP() << "needs the small disk of tests/support/small-disk";
    }
    const QString program = qEnvironmentVariable("VORRATA_PROGRAM");
    ASSERT_FALSE(program.isEmpty()) << "VORRATA_PROGRAM names the program";
    test::scanAlbum(test::temporaryHome() / "Music" / "Harbour", {"Harbour Lights"}, 1);
    const std::filesystem::path filler = test::temporaryHome() / "filler";
    const auto freeDisk = qScopeGuard([&] { test::SmallDisk::free(filler); });
    const QString favourites = QStringLiteral("select title from songs where isFavorite = 1");
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        Application::Options options;
        options.services = test::offlineServices(QUrl(QStringLiteral("http://127.0.0.1:9")));
        options.memoryKeyStore = true;
        Application application(std::move(options));
        QQuickWindow* const shown = startAtTheCorner(application);
        ASSERT_NE(shown, nullptr);
        QQuickWindow& window = *shown;
        ASSERT_EQ(application.library()->tracks().size(), 1u);
        application.player().restore({application.library()->tracks().front()}, 0, false,
                                     RepeatMode::Off, std::nullopt, 0);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::shownItem(window, QStringLiteral("favoriteButton")); }, kWaitMs));
        ASSERT_TRUE(test::focusWindow(window));
        ASSERT_TRUE(test::SmallDisk::fill(filler));

        click(window, "favoriteButton");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return itemNamed(window, "noSpaceOk") &&
                       itemNamed(window, "noSpaceOk")->isVisible();
            },
            kWaitMs))
            << "the window says the disk is full";
        EXPECT_EQ(application.edits()->unsavedCount(), 1u);
        EXPECT_EQ(application.edits()->unkeptCount(), 0u) << "the journal holds the favourite";
        click(window, "noSpaceOk");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !itemNamed(window, "noSpaceOk")->isVisible(); }, kWaitMs));

        // Ctrl+Q, pressed while the program's event loop runs; it ends that loop.
        QTimer::singleShot(0, [] { xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}); });
        QTimer::singleShot(kWaitMs, [] { QCoreApplication::exit(1); });
        EXPECT_EQ(QCoreApplication::exec(), 0) << "Ctrl+Q left the program running";
        EXPECT_FALSE(itemNamed(window, "QuitQuestion") &&
                     itemNamed(window, "QuitQuestion")->property("opened").toBool())
            << "nothing was lost, so nothing was asked";
    }
    EXPECT_EQ(sqlite(favourites), QString()) << "the disk was full to the end";

    // Room again; the program starts and stores the kept favourite.
    test::SmallDisk::free(filler);
    QProcess vorrata;
    vorrata.setProcessChannelMode(QProcess::ForwardedChannels);
    vorrata.start(program, {});
    ASSERT_TRUE(vorrata.waitForStarted(kWaitMs));
    const bool stored = QTest::qWaitFor(
        [&] { return sqlite(favourites).trimmed() == u"Harbour Lights"; }, 2 * kWaitMs);
    // The kept edits are stored while the program is still being built, before it answers
    // SIGTERM as a quit; its mapped window says it has come that far.
    const bool shown =
        QTest::qWaitFor([&] { return !mappedWindowOf(vorrata).isEmpty(); }, 2 * kWaitMs);
    vorrata.terminate();
    if (!vorrata.waitForFinished(kWaitMs)) {
        vorrata.kill();
        vorrata.waitForFinished(kWaitMs);
    }
    EXPECT_TRUE(stored) << "the favourite made before the quit is in the library";
    EXPECT_TRUE(shown) << "the program showed its window";
    EXPECT_EQ(vorrata.exitCode(), 0);
}

} // namespace
} // namespace vorrata
