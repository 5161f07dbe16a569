// The window over a library it could not read at start: once the file reads again, "Retry"
// shows it with its stored look, as a normal start would have, and every part that writes the
// library writes it from then on.
#include "app/Application.h"

#include "database/DatabaseOwner.h"
#include "database/LibraryDatabase.h"
#include "database/LibraryPaths.h"
#include "database/MetadataEdit.h"
#include "database/SettingsStore.h"
#include "lib/sqlite/Connection.h"
#include "lib/sqlite/Transaction.h"
#include "library/PlaybackContext.h"
#include "playback/Player.h"
#include "support/EventLoop.h"
#include "support/OfflineServices.h"
#include "support/ScannedAlbum.h"
#include "support/ScopedHome.h"
#include "support/Services.h"
#include "ui/devices/DevicesModel.h"
#include "ui/library/LibraryModel.h"
#include "ui/library/MetadataRunner.h"
#include "ui/shell/SettingsModel.h"
#include "ui/shell/WindowContext.h"

#include <QJSValue>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

constexpr int kWaitMs = 30000; // generous: the machine may be busy many times over

// Puts the library file aside and a folder in its place, so that it opens neither for writing
// nor for reading, as a locked or full disk may leave it at start.
std::filesystem::path putAside(const test::ScopedHome& home) {
    const auto file = LibraryPaths::databaseFile();
    const auto aside = home.path() / "aside.db";
    std::filesystem::rename(file, aside);
    std::filesystem::create_directories(file);
    return aside;
}

// Brings the file back. The folder and the file trade places in one step: were the name free
// for a moment, a part opening the library just then (a late start-up read on a busy machine)
// would make a new empty library there and keep it open.
void bringBack(const std::filesystem::path& aside) {
    const auto file = LibraryPaths::databaseFile();
    ASSERT_EQ(::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE), 0)
        << std::strerror(errno);
    std::filesystem::remove(aside);
}

// Nothing leaves the machine.
Application::Options offlineOptions() {
    Application::Options options;
    options.services = test::offlineServices();
    options.memoryKeyStore = true;
    return options;
}

// Opens the window and waits for the screen that says the library cannot be read.
bool startsUnavailable(Application& application) {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    return application.start() &&
           QTest::qWaitFor(
               [&] {
                   return application.windowContext()->screen() ==
                          RootScreen::Kind::LibraryUnavailable;
               },
               kWaitMs);
}

// Presses the unavailable screen's "Retry".
void pressRetry(Application& application) {
    QQuickItem* unavailable = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            unavailable = application.window()->findChild<QQuickItem*>(
                QStringLiteral("LibraryUnavailable"));
            return unavailable != nullptr;
        },
        kWaitMs));
    QJSValue retry = unavailable->property("secondaryAction").value<QJSValue>();
    ASSERT_TRUE(retry.isCallable());
    retry.call();
}

TEST(ApplicationRetry, RetryShowsTheLibraryWithItsStoredAccentAndGlow) {
    VORRATA_REQUIRE_SERVICE("pulse");
    const test::ScopedHome home;
    test::scanAlbum(home.path() / "Music", {"Tide"}, 1);
    {
        DatabaseOwner owner(LibraryPaths::databaseFile());
        LibraryDatabase& database = owner.database();
        SettingsStore settings(database);
        settings.setSetting("accent_color", "aqua");
        settings.setSetting("neon_glow", "0");
    }
    const auto aside = putAside(home);

    Application application(offlineOptions());
    ASSERT_TRUE(startsUnavailable(application));
    EXPECT_EQ(application.settings().accent(), QStringLiteral("magenta"));
    EXPECT_TRUE(application.settings().neonGlow());

    // The file is back; the person presses "Retry".
    bringBack(aside);
    pressRetry(application);

    ASSERT_TRUE(QTest::qWaitFor([&] { return application.library()->tracks().size() == 1; },
                                kWaitMs));
    EXPECT_NE(application.windowContext()->screen(), RootScreen::Kind::LibraryUnavailable);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return application.settings().accent() == QStringLiteral("aqua"); }, kWaitMs));
    EXPECT_FALSE(application.settings().neonGlow());
}

// The parts that write the library take it at their use, not once at start: after a start on a
// library that could not be opened, Get Info stores an edit, a play is stamped and queued for
// the other devices, the sync session is up, and the LAN server starts when tried again.
TEST(ApplicationRetry, WhatWritesTheLibraryWritesItOnceItOpensAgain) {
    VORRATA_REQUIRE_SERVICE("pulse");
    VORRATA_REQUIRE_SERVICE("keyring");
    const test::ScopedHome home;
    test::scanAlbum(home.path() / "Music", {"Tide"}, 1);
    const auto aside = putAside(home);

    Application::Options options = offlineOptions();
    options.lanServerPort = 0; // any free port: other programs may hold the usual one
    Application application(std::move(options));
    ASSERT_TRUE(startsUnavailable(application));
    // Start-up brings the sync session up, and the server's start fails as one that may be
    // tried again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return application.sync() != nullptr; }, kWaitMs));
    DevicesModel& devices = application.devices();
    ASSERT_TRUE(QTest::qWaitFor([&] { return devices.property("canRetryServer").toBool(); },
                                kWaitMs));

    bringBack(aside);
    pressRetry(application);
    LibraryModel& library = *application.library();
    ASSERT_TRUE(QTest::qWaitFor([&] { return library.tracks().size() == 1; }, kWaitMs));
    const Track song = library.tracks().front();

    MetadataEdit edit;
    edit.title = "Ebb";
    edit.artist = song.artistName;
    edit.album = song.albumName;
    EXPECT_EQ(test::await(application.runner()->saveTrackEdit(song.id, edit, std::nullopt)),
              std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !library.tracks().empty() && library.tracks().front().title == "Ebb"; },
        kWaitMs));

    application.player().play(library.tracks(), 0, false, PlaybackContext::songs());
    const auto queued = [] {
        Connection connection(LibraryPaths::databaseFile().string(), OpenMode::ReadOnly);
        ReadTransaction tx(connection);
        auto statement = tx.prepare("SELECT count(*) FROM play_outbox p JOIN songs s"
                                    " ON s.id = p.songId WHERE s.lastPlayed IS NOT NULL");
        return statement.step() && statement.row().get<int64_t>(0) == 1;
    };
    EXPECT_TRUE(QTest::qWaitFor(queued, kWaitMs)) << "the play was not stamped and queued";
    application.player().pause();

    devices.tryServerAgain();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return devices.serverState() == SidebarDeviceSource::ServerState::Running;
        },
        kWaitMs));
}

} // namespace
} // namespace vorrata
