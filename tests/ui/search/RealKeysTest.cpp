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
#include "support/RealApplication.h"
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
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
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
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    VORRATA_REQUIRE_SERVICE("pulse");
    makeLibrary();
    test::FakeHttpServer lyricsService; // answers 404: no lyrics for anything
    Application application(offlineOptions(lyricsService.url()));
    // The keyboard once the album page, the spotlight's place, is open.
    ASSERT_TRUE(test::startJourney(application, {.focus = false}));
    QQuickWindow& window = *application.window();
    ASSERT_EQ(application.library()->albums().size(), 1U);
    WindowContext& context = *application.windowContext();
    context.select(Destination::Kind::Albums);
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

// A window over three songs whose titles all match "bulk song", its album page open (the
// spotlight's place), the keyboard on it.
class RealSpotlight : public test::RealWindowTest {
protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        test::scanAlbum(test::temporaryHome() / "Music",
                        {"Bulk Song 01", "Bulk Song 02", "Bulk Song 03"}, 30);
        // The keyboard once the album page, the spotlight's place, is open.
        ASSERT_TRUE(startWindow(offlineOptions(mLyrics.url()), {.focus = false}));
        WindowContext& context = *mApplication->windowContext();
        context.select(Destination::Kind::Albums);
        context.openAlbum(QString::fromStdString(mApplication->library()->albums().front().id));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Spotlight::of(window()).item != nullptr; }, kWaitMs));
        ASSERT_TRUE(test::focusWindow(window()));
    }

    // Opens the spotlight with Find and types `query`; its model once every row is there.
    SearchModel* find(const QString& query, int rows) {
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+f")});
        if (!QTest::qWaitFor([&] { return Spotlight::of(window()).readyForKeys(); }, kWaitMs)) {
            return nullptr;
        }
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), query});
        SearchModel* model = Spotlight::of(window()).controller->model();
        const bool shown = QTest::qWaitFor(
            [&] {
                QQuickItem* last = test::namedItem(Spotlight::of(window()).overlay,
                                                   QStringLiteral("searchRow%1").arg(rows - 1));
                return model->queryText() == query && model->rowCount() == rows &&
                       last != nullptr && last->isVisible();
            },
            kWaitMs);
        return shown ? model : nullptr;
    }
    QQuickItem* row(int index) {
        return test::namedItem(Spotlight::of(window()).overlay,
                               QStringLiteral("searchRow%1").arg(index));
    }
    static bool hovered(QQuickItem* row) {
        QObject* hover = row == nullptr ? nullptr : row->findChild<QObject*>(QStringLiteral("rowHover"));
        return hover != nullptr && hover->property("hovered").toBool();
    }
    QString playing() {
        const Ran title = run(QStringLiteral("playerctl"),
                              {QStringLiteral("-p"), QStringLiteral("vorrata"),
                               QStringLiteral("metadata"), QStringLiteral("title")});
        return title.output;
    }

    test::FakeHttpServer mLyrics; // answers 404: no lyrics for anything
};

TEST_F(RealSpotlight, ReturnPlaysTheFirstResultWhileThePointerRestsOverAnother) {
    VORRATA_REQUIRE_SERVICE("pulse");
    // Where the third result comes up, found by a first search.
    SearchModel* first = find(QStringLiteral("bulk song 0"), 3);
    ASSERT_NE(first, nullptr);
    const QPoint third = test::stillPoint(*row(2));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Spotlight::of(window()).open(); }, kWaitMs));

    // The pointer comes to rest there; the results come up under it.
    test::pointerTo(third);
    SearchModel* model = find(QStringLiteral("bulk song 0"), 3);
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hovered(row(2)); }, kWaitMs))
        << "the row under the pointer never knew it";
    EXPECT_EQ(model->selectionForView(), 0);
    const QString firstResult = QString::fromStdString(model->rows().front().name);
    ASSERT_NE(QString::fromStdString(model->rows()[2].name), firstResult);

    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Spotlight::of(window()).open(); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return playing() == firstResult; }, kWaitMs)) << playing().toStdString();

    // Once the pointer moves, the row under it takes the highlight.
    model = find(QStringLiteral("bulk song 0"), 3);
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hovered(row(2)); }, kWaitMs));
    EXPECT_EQ(model->selectionForView(), 0);
    test::pointerTo(third + QPoint(3, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->selectionForView() == 2; }, kWaitMs));
}

TEST_F(RealSpotlight, ReturnInTheNewPlaylistFieldNamesThePlaylistAndPlaysNothing) {
    test::pointerTo(QPoint(1590, 990));
    SearchModel* model = find(QStringLiteral("bulk song"), 3);
    ASSERT_NE(model, nullptr);
    // A result's menu opened and closed with Escape: the spotlight stays.
    auto* menu = Spotlight::of(window()).controller->property("menu").value<QObject*>();
    ASSERT_NE(menu, nullptr);
    test::clickAt(*row(1), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("isPresented").toBool(); }, kWaitMs));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("isPresented").toBool(); }, kWaitMs));
    ASSERT_TRUE(Spotlight::of(window()).open());

    // The sidebar's "+": the new-playlist field takes the name, its Return and its Escape.
    QQuickItem* header = test::shownItem(window(), QStringLiteral("playlistsHeader"));
    ASSERT_NE(header, nullptr);
    QQuickItem* plus = test::namedItem(header, QStringLiteral("sectionPlus"));
    ASSERT_NE(plus, nullptr);
    const auto fieldFocused = [&] {
        QQuickItem* field = test::shownItem(window(), QStringLiteral("newPlaylistField"));
        QQuickItem* focus = window().activeFocusItem();
        return field != nullptr && focus != nullptr && field->isAncestorOf(focus);
    };
    test::clickAt(*plus);
    ASSERT_TRUE(QTest::qWaitFor(fieldFocused, kWaitMs));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
             QStringLiteral("Road")});
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::shownItem(window(), QStringLiteral("newPlaylistField")) == nullptr; },
        kWaitMs));
    EXPECT_TRUE(Spotlight::of(window()).open()) << "the field's Escape closed the spotlight";

    test::clickAt(*plus);
    ASSERT_TRUE(QTest::qWaitFor(fieldFocused, kWaitMs));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
             QStringLiteral("Road Trip")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_EQ(test::libraryAnswer(QStringLiteral("select count(*) from playlists where name = "
                                                 "'Road Trip' and isAuto = 0"),
                                  QStringLiteral("1")),
              QStringLiteral("1"));
    EXPECT_FALSE(mApplication->player().currentTrack().has_value()) << "the spotlight played a song";
}

} // namespace
} // namespace vorrata
