// The window's look and its covers driven by a real pointer: the program's own window in an X
// server, clicks and wheel turns from xdotool, the result read back from the server's screen
// and from the library file. Runs through tests/ui/search/real-keys, which gives it an
// X server and a session bus of its own; elsewhere it skips.
#include "app/Application.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "fakes/ArtworkFake.h"
#include "fakes/FakeHttpServer.h"
#include "support/OfflineServices.h"
#include "support/RealApplication.h"
#include "support/RealInput.h"
#include "support/ToolRun.h"
#include "support/ScannedAlbum.h"
#include "support/Services.h"
#include "support/TestEnvironment.h"
#include "ui/library/LibraryModel.h"
#include "ui/shell/WindowContext.h"
#include "library/PlaybackContext.h"
#include "lib/sqlite/Transaction.h"
#include "playback/Player.h"

#include <QBuffer>
#include <QProcessEnvironment>
#include <QScreen>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

using test::clickWhenStill;
using test::kRealWaitMs;
using test::libraryAnswer;
using test::pointerTo;
using test::runReal;
using test::screenPoint;
using test::settledGrab;
using test::whollyInside;
using test::xdotool;

// The first item of that name under `root` that is shown, or (with `hidden`) drawn through an
// effect that hides its source.
QQuickItem* namedItem(QQuickItem* root, const QString& name, bool hidden = false) {
    return test::namedItem(root, name, !hidden);
}

// The clearly coloured pixels of a grab: their mean hue (degrees), how many there are, and how
// many of them are dim (a halo's fringe rather than a lit glyph).
struct Tint {
    double hue = -1;
    int pixels = 0;
    int dim = 0;
};

Tint tintOf(const QImage& image) {
    double x = 0;
    double y = 0;
    Tint tint;
    for (int row = 0; row < image.height(); ++row) {
        for (int column = 0; column < image.width(); ++column) {
            const QColor color(image.pixel(column, row));
            if (color.hsvSaturationF() < 0.5 || color.valueF() < 0.06) {
                continue;
            }
            const double angle = color.hsvHueF() * 2 * std::numbers::pi;
            x += std::cos(angle);
            y += std::sin(angle);
            ++tint.pixels;
            if (color.valueF() < 0.45) {
                ++tint.dim;
            }
        }
    }
    if (tint.pixels > 0) {
        tint.hue = std::fmod(std::atan2(y, x) * 180 / std::numbers::pi + 360, 360);
    }
    return tint;
}

double hueDistance(double a, double b) {
    const double d = std::fabs(a - b);
    return std::min(d, 360 - d);
}

double hueOf(QColor color) {
    return color.hsvHueF() * 360;
}

// A cover of one colour, as a JPEG.
std::string plainCover(QColor color) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes.toStdString();
}

class RealLook : public test::RealWindowTest {
protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        VORRATA_REQUIRE_SERVICE("pulse");
        test::scanAlbum(test::temporaryHome() / "Music", {"Harbour Lights", "Harbour Rain"}, 5);
    }

    void start(Application::Options options) {
        // The first frame through the software GL driver, under the address checker, on a busy
        // machine: slow.
        ASSERT_TRUE(startWindow(std::move(options), {.libraryWaitMs = 4 * kRealWaitMs}));
    }

    WindowContext& context() { return *mApplication->windowContext(); }
    QQuickItem* item(const QString& name) { return namedItem(window().contentItem(), name); }
    // The cover of the grid's first album (a glow draws it, from a hidden source).
    QQuickItem* gridCover() {
        QQuickItem* grid = item(QStringLiteral("AlbumsScreen"));
        return grid != nullptr ? namedItem(grid, QStringLiteral("albumArtwork"), true) : nullptr;
    }
    QObject* singleton(const char* name) {
        return qmlEngine(&window())->singletonInstance<QObject*>(
            qmlTypeId("Vorrata.App", 1, 0, name));
    }
    QRect screenRect(const QQuickItem& shown) {
        return QRect(screenPoint(shown, QPointF(0, 0)),
                     QSize(qRound(shown.width()), qRound(shown.height())));
    }
    // Keeps the pointer off every hover light.
    void pointerAway() { pointerTo(screenPoint(*window().contentItem(), {1350, 790})); }
};

// Settings, a click on the aqua swatch: the sidebar's lit row turns from magenta to aqua at
// once; a click on the Neon Glow switch takes its halo away and leaves it aqua. Both choices are
// stored.
TEST_F(RealLook, AccentAndGlowRecolourTheWindow) {
    Application::Options options;
    options.services = test::offlineServices();
    options.memoryKeyStore = true;
    ASSERT_NO_FATAL_FAILURE(start(std::move(options)));
    QObject* settings = singleton("Settings");
    ASSERT_NE(settings, nullptr);

    QQuickItem* settingsRow = item(QStringLiteral("sidebar-settings"));
    ASSERT_NE(settingsRow, nullptr);
    clickWhenStill(*settingsRow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("SettingsScreen")) != nullptr; },
                                kRealWaitMs));
    pointerAway();
    const QRect light = screenRect(*settingsRow);
    const Tint magenta = tintOf(settledGrab(light));
    ASSERT_GT(magenta.pixels, 50) << "the selected row shows no light";
    EXPECT_LT(hueDistance(magenta.hue, hueOf(QColor(0xFF, 0x1B, 0x5E))), 20) << magenta.hue;

    // The swatches and the glow switch under them sit below the fold: the wheel brings both up
    // (a switch half under the fold takes the click somewhere else).
    QQuickItem* scroll = item(QStringLiteral("settingsScroll"));
    ASSERT_NE(scroll, nullptr);
    const auto shown = [&](const char* name) {
        QQuickItem* wanted = item(QString::fromLatin1(name));
        return wanted != nullptr && whollyInside(*wanted, *scroll);
    };
    const auto swatchShown = [&] { return shown("accent-aqua") && shown("neonGlow"); };
    // Wheel turns queue up on a busy machine and land after they were sent: both must still be
    // shown once the page has stopped moving, else the wheel turns the other way.
    const auto below = [&] {
        QQuickItem* glow = item(QStringLiteral("neonGlow"));
        return glow == nullptr ||
               glow->mapRectToItem(scroll, glow->boundingRect()).bottom() > scroll->height();
    };
    for (int turn = 0; turn < 80; ++turn) {
        if (swatchShown()) {
            (void)test::stillPoint(*item(QStringLiteral("neonGlow")));
            if (swatchShown()) {
                break;
            }
        }
        pointerTo(screenPoint(*scroll));
        xdotool({QStringLiteral("click"), below() ? QStringLiteral("5") : QStringLiteral("4")});
        QTest::qWait(30);
    }
    ASSERT_TRUE(swatchShown());
    clickWhenStill(*item(QStringLiteral("accent-aqua")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings->property("accent").toString() == u"aqua"; },
                                kRealWaitMs));
    pointerAway();
    const Tint aqua = tintOf(settledGrab(light));
    ASSERT_GT(aqua.pixels, 50);
    EXPECT_LT(hueDistance(aqua.hue, hueOf(QColor(0x00, 0xF0, 0xC0))), 20) << aqua.hue;
    EXPECT_EQ(libraryAnswer(QStringLiteral("select value from settings where "
                                           "key = 'accent_color'"),
                            QStringLiteral("aqua")),
              QStringLiteral("aqua"));

    QQuickItem* glowSwitch = item(QStringLiteral("neonGlow"));
    ASSERT_NE(glowSwitch, nullptr);
    ASSERT_TRUE(whollyInside(*glowSwitch, *scroll)) << "the glow switch scrolled off";
    clickWhenStill(*glowSwitch);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !settings->property("neonGlow").toBool(); }, kRealWaitMs));
    pointerAway();
    const Tint flat = tintOf(settledGrab(light));
    ASSERT_GT(flat.pixels, 20) << "the lit row lost its colour with its glow";
    EXPECT_LT(hueDistance(flat.hue, hueOf(QColor(0x00, 0xF0, 0xC0))), 20) << flat.hue;
    // What stays is the lit glyphs' own edge; the halo around them is gone.
    EXPECT_LT(flat.dim * 3, aqua.dim) << flat.dim << " dim pixels flat, " << aqua.dim << " glowing";
    EXPECT_EQ(libraryAnswer(QStringLiteral("select value from settings where key = 'neon_glow'"),
                            QStringLiteral("0")),
              QStringLiteral("0"));
}

// A song played, the program quit, the accent changed while it was away: after each restart
// the now-playing title the window brings back is drawn in the saved accent from its first
// frame, as the rest of the window is, not in the default magenta.
TEST_F(RealLook, AfterARestartTheNowPlayingTitleTakesTheSavedAccent) {
    const auto options = [] {
        Application::Options made;
        made.services = test::offlineServices();
        made.memoryKeyStore = true;
        return made;
    };
    ASSERT_NO_FATAL_FAILURE(start(options()));
    Player& player = mApplication->player();
    player.play(mApplication->library()->tracks(), 0, false, PlaybackContext::songs());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isPlaying(); }, kRealWaitMs));
    player.togglePlayPause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.isPlaying(); }, kRealWaitMs));
    mApplication.reset();
    ASSERT_TRUE(std::filesystem::exists(LibraryPaths::databaseFile().parent_path() /
                                        "playback_state.json"));

    struct Case {
        const char* accent;
        QColor color;
    };
    for (const Case& c : {Case{"aqua", QColor(0x00, 0xF0, 0xC0)},
                          Case{"blue", QColor(0x29, 0x79, 0xFF)}}) {
        SCOPED_TRACE(c.accent);
        DesktopLibraryWriter().write([&](WriteTransaction& tx) {
            tx.prepare("INSERT OR REPLACE INTO settings (key, value) VALUES ('accent_color', ?)")
                .bindAll(std::string(c.accent))
                .run();
        });
        ASSERT_NO_FATAL_FAILURE(start(options()));
        QQuickItem* title = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                title = item(QStringLiteral("trackTitle"));
                return title != nullptr && title->width() > 0 &&
                       title->property("text").toString() == u"Harbour Lights";
            },
            4 * kRealWaitMs));
        pointerAway();
        const QImage grab = settledGrab(screenRect(*title));
        const Tint tint = tintOf(grab);
        if (const char* shot = std::getenv("VORRATA_REAL_PICTURES")) {
            window().grabWindow().save(QString::fromUtf8(shot) + QStringLiteral("/restart-") +
                                       QString::fromLatin1(c.accent) + QStringLiteral(".png"));
        }
        ASSERT_GT(tint.pixels, 30) << "the title shows no colour";
        EXPECT_LT(hueDistance(tint.hue, hueOf(c.color)), 20)
            << "the title's hue is " << tint.hue << ", magenta is "
            << hueOf(QColor(0xFF, 0x1B, 0x5E));
        mApplication.reset();
    }
}

// The catalogue's cover: bluish at the left of its top half, reddish at the right (the fake's
// gradient, blue 128 throughout), so no plain cover or placeholder passes for it.
bool showsCatalogueCover(const QImage& art) {
    const QRgb left = art.pixel(art.width() / 4, art.height() / 4);
    const QRgb right = art.pixel(art.width() * 3 / 4, art.height() / 4);
    return qBlue(left) > qRed(left) + 40 && qRed(right) > qBlue(right) + 20;
}

bool showsGreen(const QImage& art) {
    const QRgb middle = art.pixel(art.width() / 4, art.height() / 4);
    return qGreen(middle) > 160 && qRed(middle) < 90 && qBlue(middle) < 90;
}

// An album with a cover of its own; its info sheet brings the catalogue's cover and Save
// stores it over the old one, in the same file. The page's header and, back at the grid, the
// album's cell show the new picture, with no restart.
TEST_F(RealLook, ANewCoverShowsAtOnceWhereverTheAlbumIs) {
    const std::string album =
        test::sqlValue(LibraryPaths::databaseFile().string(), "select id from albums");
    ASSERT_FALSE(album.empty());
    DesktopLibraryWriter().setAlbumArt(album, plainCover(Qt::green), LibraryPaths::artDirectory());
    test::FakeHttpServer catalogue;
    catalogue.setHandler(test::artworkHandler());
    Application::Options options;
    options.services = test::offlineServices();
    options.services.albumSearchBase = catalogue.url();
    options.services.albumSearchInterval = std::chrono::milliseconds(0);
    options.memoryKeyStore = true;
    ASSERT_NO_FATAL_FAILURE(start(std::move(options)));

    QQuickItem* albums = item(QStringLiteral("sidebar-albums"));
    ASSERT_NE(albums, nullptr);
    clickWhenStill(*albums);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gridCover() != nullptr; }, kRealWaitMs));
    QQuickItem* cell = gridCover();
    const QRect cellArt = screenRect(*cell);
    pointerAway();
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsGreen(settledGrab(cellArt)); }, kRealWaitMs))
        << "the grid does not show the album's own cover";

    // A reload that lands meanwhile (the start's scan) remakes the grid's cells: click the cell
    // the grid shows now, not the one found before.
    cell = gridCover();
    ASSERT_NE(cell, nullptr);
    clickWhenStill(*cell);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("infoButton")) != nullptr; },
                                kRealWaitMs));
    QQuickItem* header = item(QStringLiteral("headerArt"));
    ASSERT_NE(header, nullptr);
    const QRect headerArt = screenRect(*header);
    clickWhenStill(*item(QStringLiteral("infoButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("getAlbumArt")) != nullptr; },
                                kRealWaitMs));
    QQuickItem* fetch = item(QStringLiteral("getAlbumArt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetch->isEnabled(); }, kRealWaitMs));
    clickWhenStill(*fetch);
    // The sheet's tile shows the picture it will store.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return item(QStringLiteral("preview")) != nullptr; }, kRealWaitMs))
        << "the catalogue's cover never became the sheet's pending picture";
    QQuickItem* save = item(QStringLiteral("saveButton"));
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return save->isEnabled(); }, kRealWaitMs));
    clickWhenStill(*save);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("saveButton")) == nullptr; },
                                kRealWaitMs));
    pointerAway();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return showsCatalogueCover(settledGrab(headerArt)); }, kRealWaitMs))
        << "the album page's header still shows the old cover";

    clickWhenStill(*item(QStringLiteral("backButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("infoButton")) == nullptr; },
                                kRealWaitMs));
    pointerAway();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return showsCatalogueCover(settledGrab(cellArt)); }, kRealWaitMs))
        << "the albums grid still shows the old cover";
}

} // namespace
} // namespace vorrata
