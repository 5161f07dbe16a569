// The track info sheet of the program's own window typed into with real keys: the pointer moved
// and clicked and the keys pressed with xdotool through the X server, the saved song read back
// with sqlite3 and the file's tags with vorrata-tag. Runs through tests/ui/search/real-keys,
// which gives it an X server and a session bus of its own; elsewhere it skips.
#include "app/Application.h"
#include "database/LibraryPaths.h"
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

#include <string>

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

TEST(RealTyping, ATitleTypedIntoTrackInfoIsWhatSaveStoresAndWritesToTheFile) {
    if (QGuiApplication::platformName() != u"xcb") {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    const auto folder = test::temporaryHome() / "Music";
    test::scanAlbum(folder, {"Harbour Lights", "Harbour Rain"}, 1);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Application::Options options;
    options.services = test::offlineServices();
    options.memoryKeyStore = true;
    Application application(std::move(options));
    ASSERT_TRUE(application.start());
    QQuickWindow& window = *application.window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return application.isLibraryShown(); }, kWaitMs));
    window.setPosition(0, 0);
    window.resize(1360, 800);
    ASSERT_TRUE(test::focusWindow(window));

    std::string songId;
    for (const Track& track : application.library()->tracks()) {
        if (track.title == "Harbour Rain") {
            songId = track.id;
        }
    }
    ASSERT_FALSE(songId.empty());
    application.windowContext()->requestTrackInfo(QString::fromStdString(songId));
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

} // namespace
} // namespace vorrata
