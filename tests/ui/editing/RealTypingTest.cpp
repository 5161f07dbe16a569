// The track info sheet of the program's own window typed into with real keys: the pointer moved
// and clicked and the keys pressed with xdotool through the X server, the saved song read back
// with sqlite3 and the file's tags with vorrata-tag. Runs through tests/ui/search/real-keys,
// which gives it an X server and a session bus of its own; elsewhere it skips.
#include "app/Application.h"
#include "database/LibraryPaths.h"
#include "fakes/FakeHttpServer.h"
#include "support/OfflineServices.h"
#include "support/RealInput.h"
#include "support/ScannedAlbum.h"
#include "support/TestEnvironment.h"
#include "support/ToolRun.h"
#include "ui/library/LibraryModel.h"
#include "ui/shell/WindowContext.h"

#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

using test::runReal;
using test::xdotool;
constexpr int kWaitMs = test::kRealWaitMs;

QQuickItem* findItem(QQuickWindow& window, const QString& name) {
    return test::shownItem(window, name);
}

QString sql(const std::string& query) {
    return runReal(QStringLiteral("sqlite3"),
                   {QString::fromStdString(LibraryPaths::databaseFile().string()),
                    QString::fromStdString(query)})
        .output;
}

// The tests of this program share one home, so each finds its songs by their titles.
class RealTyping : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != u"xcb") {
            GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
        }
    }
    void TearDown() override { mApplication.reset(); }

    // The window on screen at the top left, its library shown, the keyboard on it.
    [[nodiscard]] bool open(OnlineServices services) {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        Application::Options options;
        options.services = std::move(services);
        options.memoryKeyStore = true;
        mApplication = std::make_unique<Application>(std::move(options));
        if (!mApplication->start() ||
            !QTest::qWaitFor([&] { return mApplication->isLibraryShown(); }, kWaitMs)) {
            return false;
        }
        mApplication->window()->setPosition(0, 0);
        mApplication->window()->resize(1360, 800);
        return test::focusWindow(*mApplication->window());
    }
    // Opens the track info sheet of the song titled `title`; false without one.
    [[nodiscard]] bool openTrackInfo(const std::string& title, std::string& songId) {
        for (const Track& track : mApplication->library()->tracks()) {
            if (track.title == title) {
                songId = track.id;
                mApplication->windowContext()->requestTrackInfo(QString::fromStdString(songId));
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<Application> mApplication;
};

TEST_F(RealTyping, ATitleTypedIntoTrackInfoIsWhatSaveStoresAndWritesToTheFile) {
    const auto folder = test::temporaryHome() / "Music";
    test::scanAlbum(folder, {"Harbour Lights", "Harbour Rain"}, 1);
    ASSERT_TRUE(open(test::offlineServices()));
    Application& application = *mApplication;
    QQuickWindow& window = *application.window();
    std::string songId;
    ASSERT_TRUE(openTrackInfo("Harbour Rain", songId));
    QQuickItem* title = nullptr;
    QQuickItem* save = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            title = findItem(window, QStringLiteral("titleField"));
            save = findItem(window, QStringLiteral("saveButton"));
            return title != nullptr && save != nullptr && save->isEnabled() &&
                   title->property("text").toString() == u"Harbour Rain";
        },
        kWaitMs));

    // Select the title, type over it, then Save, all as a person does: once the sheet has slid
    // in, since a click sent while it moves lands on whatever passes under the pointer.
    test::clickWhenStill(*title);
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->hasActiveFocus(); }, kWaitMs))
        << "window active: " << window.isActive() << ", focus on: "
        << (window.activeFocusItem() != nullptr
                ? window.activeFocusItem()->objectName().toStdString() + " (" +
                      window.activeFocusItem()->metaObject()->className() + ")"
                : std::string("nothing"));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("Typed Title")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return title->property("text").toString() == u"Typed Title"; }, kWaitMs))
        << title->property("text").toString().toStdString();
    test::clickWhenStill(*save);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return findItem(window, QStringLiteral("titleField")) == nullptr; }, kWaitMs))
        << "the sheet closes after the save";

    const std::string where = " FROM songs WHERE id = '" + songId + "'";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return sql("SELECT pendingTagWrite" + where) == u"0"; }, kWaitMs));
    EXPECT_EQ(sql("SELECT title || '|' || metadataSource" + where), u"Typed Title|user_edit");
    const QString file = sql("SELECT filePath" + where);
    const test::ToolRun tags =
        runReal(QStringLiteral(VORRATA_TAG_TOOL), {QStringLiteral("read"), file});
    EXPECT_TRUE(tags.output.contains(u"Typed Title")) << tags.output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const Track& track : application.library()->tracks()) {
                if (track.id == songId) {
                    return track.title == "Typed Title";
                }
            }
            return false;
        },
        kWaitMs));
}

TEST_F(RealTyping, FindDifferentLyricsSearchesTheLyricsServiceTheProgramWasGiven) {
    test::scanAlbum(test::temporaryHome() / "Lyrics", {"Sea Glass"}, 1);
    test::FakeHttpServer lyrics;
    lyrics.setHandler([](const test::FakeRequest& request) {
        if (request.target.startsWith("/api/search?q=")) {
            return test::FakeReply::json(R"([{"id": 5, "trackName": "Sea Glass",
                "artistName": "Ann", "albumName": "Harbour", "duration": 1,
                "instrumental": false, "plainLyrics": "rain"}])");
        }
        return test::FakeReply::json(R"({"code":404})", 404);
    });
    ASSERT_TRUE(open(test::offlineServices(lyrics.url())));
    QQuickWindow& window = *mApplication->window();
    std::string songId;
    ASSERT_TRUE(openTrackInfo("Sea Glass", songId));
    QQuickItem* find = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (find = findItem(window, QStringLiteral("findLyricsButton"))) != nullptr; },
        kWaitMs));

    // The button lies below the sheet's fold: the wheel brings it up, as a person scrolls.
    QQuickItem* page = find->parentItem();
    while (page != nullptr && !page->inherits("QQuickFlickable")) {
        page = page->parentItem();
    }
    ASSERT_NE(page, nullptr);
    const QPoint overPage = test::stillPoint(*page);
    for (int turns = 0; turns < 40 && !test::whollyInside(*find, *page); ++turns) {
        test::xdotool({QStringLiteral("mousemove"), QString::number(overPage.x()),
                       QString::number(overPage.y()), QStringLiteral("click"),
                       QStringLiteral("5")});
        QTest::qWait(50);
    }
    ASSERT_TRUE(test::whollyInside(*find, *page));
    test::clickWhenStill(*find);
    const auto searches = [&] {
        std::vector<QByteArray> found;
        for (const QByteArray& target : lyrics.targets()) {
            if (target.startsWith("/api/search?q=")) {
                found.push_back(target);
            }
        }
        return found;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !searches().empty(); }, kWaitMs))
        << "the sheet asked another lyrics service; the sheet is "
        << (findItem(window, QStringLiteral("results")) != nullptr ? "open" : "closed")
        << ", the button at " << test::screenPoint(*find).x() << ","
        << test::screenPoint(*find).y();
    EXPECT_TRUE(searches().front().contains("Sea%20Glass")) << searches().front().toStdString();
    // Its answer is what the sheet lists.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QQuickItem* results = findItem(window, QStringLiteral("results"));
            return results != nullptr && results->property("count").toInt() == 1;
        },
        kWaitMs));
}

} // namespace
} // namespace vorrata
