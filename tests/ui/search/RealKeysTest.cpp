// The spotlight search driven by real keys: the program's own window in an X server, keys
// pressed with xdotool through the server's test extension, the song that plays read back with
// playerctl. Runs through tests/ui/search/real-keys, which gives it an X server and a session
// bus of its own; elsewhere it skips.
#include "app/Application.h"
#include "database/DesktopLibraryWriter.h"
#include "fakes/FakeHttpServer.h"
#include "database/LibraryPaths.h"
#include "media/AVAudioMetadataReader.h"
#include "media/LibraryScanner.h"
#include "support/AudioFixture.h"
#include "support/OfflineServices.h"
#include "support/ScannedAlbum.h"
#include "support/Services.h"
#include "support/TestEnvironment.h"
#include "support/RealInput.h"
#include "support/ToolRun.h"
#include "ui/search/SearchModel.h"
#include "ui/search/SearchOverlayController.h"
#include "ui/library/LibraryModel.h"
#include "ui/shell/WindowContext.h"

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

constexpr int kWaitMs = test::kRealWaitMs;

using Ran = test::ToolRun;
using test::xdotool;

Ran run(const QString& program, const QStringList& arguments) {
    return test::runReal(program, arguments);
}

// Scans three songs of one album into the library of the test's home.
void makeLibrary() {
    test::scanAlbum(test::temporaryHome() / "Music", {"Harbour Lights", "Harbour Rain", "Tide"},
                    30);
}

// Every online service on a loopback port where nothing listens, but the lyrics service on the
// fake: nothing leaves the machine.
Application::Options offlineOptions(const QUrl& lyricsBase) {
    Application::Options options;
    options.services = test::offlineServices(lyricsBase);
    options.memoryKeyStore = true;
    return options;
}

// The spotlight's parts as the window has them now; null members while it is closed.
struct Spotlight {
    QQuickItem* item = nullptr;
    QQuickItem* overlay = nullptr;
    QQuickItem* field = nullptr;
    SearchOverlayController* controller = nullptr;

    static Spotlight of(QQuickWindow& window) {
        Spotlight found;
        found.item = window.findChild<QQuickItem*>(QStringLiteral("SpotlightSearch"));
        if (found.item != nullptr) {
            found.overlay = found.item->property("overlay").value<QQuickItem*>();
        }
        if (found.overlay != nullptr) {
            found.field = found.overlay->property("field").value<QQuickItem*>();
            found.controller = found.overlay->findChild<SearchOverlayController*>();
        }
        return found;
    }
    [[nodiscard]] bool open() const { return controller != nullptr && field != nullptr; }
    [[nodiscard]] bool readyForKeys() const {
        return open() && controller->model()->ready() && field->hasActiveFocus();
    }
    [[nodiscard]] QString fieldText() const { return field->property("text").toString(); }
};

TEST(RealKeys, FindTypingArrowsReturnAndEscapeReachTheSpotlight) {
    if (QGuiApplication::platformName() != u"xcb") {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    VORRATA_REQUIRE_SERVICE("pulse");
    makeLibrary();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    test::FakeHttpServer lyricsService; // answers 404: no lyrics for anything
    Application application(offlineOptions(lyricsService.url()));
    ASSERT_TRUE(application.start());
    QQuickWindow& window = *application.window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return application.isLibraryShown(); }, kWaitMs));
    ASSERT_EQ(application.library()->albums().size(), 1U);

    window.setPosition(0, 0);
    window.resize(1360, 800);
    WindowContext& context = *application.windowContext();
    context.selectNamed(QStringLiteral("albums"));
    context.openAlbum(QString::fromStdString(application.library()->albums().front().id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Spotlight::of(window).item != nullptr; }, kWaitMs));
    // The keyboard's focus on the window, the pointer outside it so no row is hovered.
    ASSERT_TRUE(test::focusWindow(window));
    xdotool({QStringLiteral("mousemove"), QStringLiteral("1590"), QStringLiteral("990")});

    // Find opens the spotlight; typed text reaches the field; Left is the overlay's, not the
    // caret's; Escape closes.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+f")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Spotlight::of(window).readyForKeys(); }, kWaitMs));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
             QStringLiteral("harbour")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Spotlight::of(window).controller->model()->queryText() == u"harbour"; },
        kWaitMs));
    Spotlight first = Spotlight::of(window);
    EXPECT_EQ(first.fieldText(), QStringLiteral("harbour"));
    // The album, then its two songs.
    ASSERT_EQ(first.controller->model()->rowCount(), 3);
    // Had Left moved the caret, BackSpace would take the "o".
    xdotool({QStringLiteral("key"), QStringLiteral("Left")});
    xdotool({QStringLiteral("key"), QStringLiteral("BackSpace")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.fieldText() == u"harbou"; }, kWaitMs));
    EXPECT_EQ(first.controller->model()->queryText(), QStringLiteral("harbou"));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Spotlight::of(window).open(); }, kWaitMs));

    // Every opening starts empty; the arrows move the selection; Return plays the song it rests
    // on and closes the spotlight.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+f")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Spotlight::of(window).readyForKeys(); }, kWaitMs));
    Spotlight second = Spotlight::of(window);
    EXPECT_EQ(second.fieldText(), QString());
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
             QStringLiteral("harbour")});
    SearchModel& model = *second.controller->model();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model.queryText() == u"harbour" && model.rowCount() == 3; }, kWaitMs));
    xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.selectionForView() == 2; }, kWaitMs));
    ASSERT_NE(model.selectedRow(), nullptr);
    ASSERT_TRUE(std::holds_alternative<SearchRow::Song>(model.selectedRow()->kind));
    const QString chosen = QString::fromStdString(model.selectedRow()->name);
    xdotool({QStringLiteral("key"), QStringLiteral("Up")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.selectionForView() == 1; }, kWaitMs));
    const QString played = QString::fromStdString(model.selectedRow()->name);
    EXPECT_NE(played, chosen);
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Spotlight::of(window).open(); }, kWaitMs));
    Ran title;
    (void)QTest::qWaitFor(
        [&] {
            title = run(QStringLiteral("playerctl"),
                        {QStringLiteral("-p"), QStringLiteral("vorrata"),
                         QStringLiteral("metadata"), QStringLiteral("title")});
            return title.output == played;
        },
        kWaitMs);
    EXPECT_EQ(title.output, played) << title.errors.toStdString();

    // The program's lyrics lookups go to the service it was given, and their pass ends before
    // the program does (one still running at quit is left to the process's end).
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QByteArray& target : lyricsService.targets()) {
                if (target.startsWith("/api/get?") && target.contains("artist_name=Ann")) {
                    return true;
                }
            }
            return false;
        },
        2 * kWaitMs));
    QObject* lyrics =
        qmlEngine(Spotlight::of(window).item)
            ->singletonInstance<QObject*>(qmlTypeId("Vorrata.App", 1, 0, "LyricsJobs"));
    ASSERT_NE(lyrics, nullptr);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !lyrics->property("isRunning").toBool(); }, 2 * kWaitMs));
}

} // namespace
} // namespace vorrata
