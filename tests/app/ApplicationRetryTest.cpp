// The window over a library it could not read at start: once the file reads again, "Retry"
// shows it with its stored look, as a normal start would have.
#include "app/Application.h"

#include "database/DatabaseOwner.h"
#include "database/LibraryDatabase.h"
#include "database/LibraryPaths.h"
#include "database/SettingsStore.h"
#include "support/OfflineServices.h"
#include "support/ScannedAlbum.h"
#include "support/ScopedHome.h"
#include "support/Services.h"
#include "ui/library/LibraryModel.h"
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
    // Unreadable at start: the file is put aside and a folder stands in its place.
    const auto file = LibraryPaths::databaseFile();
    const auto aside = home.path() / "aside.db";
    std::filesystem::rename(file, aside);
    std::filesystem::create_directories(file);

    Application::Options options;
    options.services = test::offlineServices();
    options.memoryKeyStore = true;
    Application application(std::move(options));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    ASSERT_TRUE(application.start());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return application.windowContext()->screen() == RootScreen::Kind::LibraryUnavailable;
        },
        kWaitMs));
    EXPECT_EQ(application.settings().accent(), QStringLiteral("magenta"));
    EXPECT_TRUE(application.settings().neonGlow());

    // The file is back; the person presses "Retry". The folder and the file trade places in
    // one step: were the name free for a moment, a part opening the library just then (a late
    // start-up read on a busy machine) would make a new empty library there and keep it open.
    ASSERT_EQ(::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE), 0)
        << std::strerror(errno);
    std::filesystem::remove(aside);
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

    ASSERT_TRUE(QTest::qWaitFor([&] { return application.library()->tracks().size() == 1; },
                                kWaitMs));
    EXPECT_NE(application.windowContext()->screen(), RootScreen::Kind::LibraryUnavailable);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return application.settings().accent() == QStringLiteral("aqua"); }, kWaitMs));
    EXPECT_FALSE(application.settings().neonGlow());
}

} // namespace
} // namespace vorrata
