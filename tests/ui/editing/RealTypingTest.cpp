// The track info sheet of the program's own window typed into with real keys: the pointer moved
// and clicked and the keys pressed with xdotool through the X server, the saved song read back
// from its file and the file's tags with vorrata-tag. Runs through tests/ui/search/real-keys,
// which gives it an X server and a session bus of its own; elsewhere it skips.
#include "app/Application.h"
#include "database/LibraryPaths.h"
#include "database/SettingsStore.h"
#include "fakes/FakeHttpServer.h"
#include "ui/library/MetadataRunner.h"
#include "lib/sqlite/Transaction.h"
#include "support/LockedFile.h"
#include "support/OutsideFolder.h"
#include "support/OfflineServices.h"
#include "support/RealApplication.h"
#include "support/RealInput.h"
#include "support/ScannedAlbum.h"
#include "support/TestEnvironment.h"
#include "support/ToolRun.h"
#include "ui/library/LibraryModel.h"
#include "ui/library/TagWriteNotice.h"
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
#include <functional>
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

QString sql(const std::string& query, std::initializer_list<test::SqlValue> values = {}) {
    return test::libraryRows(QString::fromStdString(query), values);
}

// The tests of this program share one home, so each finds its songs by their titles.
class RealTyping : public test::RealWindowTest {
protected:
    // The window on screen at the top left, its library shown, the keyboard on it.
    [[nodiscard]] ::testing::AssertionResult open(OnlineServices services) {
        Application::Options options = test::offlineApplicationOptions();
        options.services = std::move(services);
        return startWindow(std::move(options));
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

    const std::string where = " FROM songs WHERE id = ?";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sql("SELECT pendingTagWrite" + where, {songId}) == u"0"; }, kWaitMs));
    EXPECT_EQ(sql("SELECT title || '|' || metadataSource" + where, {songId}),
              u"Typed Title|user_edit");
    const QString file = sql("SELECT filePath" + where, {songId});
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

// What the window showed at a step, kept where VORRATA_REAL_PICTURES names a folder.
void keepPicture(QQuickWindow& window, const char* name) {
    const char* folder = std::getenv("VORRATA_REAL_PICTURES");
    if (folder == nullptr) {
        return;
    }
    const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    (void)test::settledGrab(area).save(QString::fromUtf8(folder) + "/" + name + ".png");
}

// Saves that meet refused input or a file that cannot be changed; each journey in a process
// of its own.
class RealSaves : public RealTyping {
protected:
    // Waits for the shown item of that name whose text is `text`; null when none comes.
    QQuickItem* shownText(const QString& name, const QString& text) {
        QQuickItem* found = nullptr;
        QQuickWindow& window = *mApplication->window();
        (void)QTest::qWaitFor(
            [&] {
                // A repeater's rows are no children of the window's objects, only of its items.
                found = findItem(window, name);
                if (found == nullptr) {
                    found = test::namedItem(window.contentItem(), name, true);
                }
                return found != nullptr && found->property("text").toString() == text;
            },
            kWaitMs);
        return found != nullptr && found->property("text").toString() == text ? found : nullptr;
    }
    // Clicks into the field and types `text` over what it holds.
    void typeInto(QQuickItem& field, const QString& text) {
        test::clickWhenStill(field);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field.hasActiveFocus(); }, kWaitMs));
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        if (text.isEmpty()) {
            xdotool({QStringLiteral("key"), QStringLiteral("BackSpace")});
        } else {
            xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                     text});
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return field.property("text").toString() == text; },
                                    kWaitMs))
            << field.property("text").toString().toStdString();
    }
    QString fileTags(const std::string& songId) {
        const QString file = sql("SELECT filePath FROM songs WHERE id = ?", {songId});
        return runReal(QStringLiteral(VORRATA_TAG_TOOL), {QStringLiteral("read"), file}).output;
    }
};

TEST_F(RealSaves, LettersTypedIntoTheYearAreRefusedInPlaceAndOnlyAnEmptyYearClearsIt) {
    const auto folder = test::temporaryHome() / "Years";
    test::scanAlbum(folder, {"Year Song"}, 1);
    DesktopLibraryWriter().write(
        [](WriteTransaction& tx) { tx.exec("UPDATE songs SET year = 2002"); });
    ASSERT_TRUE(open(test::offlineServices()));
    QQuickWindow& window = *mApplication->window();
    std::string songId;
    for (const Track& track : mApplication->library()->tracks()) {
        if (track.title == "Year Song") {
            songId = track.id;
        }
    }
    ASSERT_FALSE(songId.empty());
    const std::string where = " FROM songs WHERE id = ?";

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        mApplication->windowContext()->requestTrackInfo(QString::fromStdString(songId));
        QQuickItem* year = shownText(QStringLiteral("yearField"), QStringLiteral("2002"));
        ASSERT_NE(year, nullptr) << "the sheet opens on the stored year; it shows "
                                 << (findItem(window, QStringLiteral("yearField"))
                                         ? findItem(window, QStringLiteral("yearField"))
                                               ->property("text")
                                               .toString()
                                               .toStdString()
                                         : std::string("no year field"))
                                 << ", the database "
                                 << sql("SELECT year" + where, {songId}).toStdString();
        QQuickItem* save = findItem(window, QStringLiteral("saveButton"));
        ASSERT_NE(save, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return save->isEnabled(); }, kWaitMs));

        typeInto(*year, QStringLiteral("abc"));
        QQuickItem* hint =
            shownText(QStringLiteral("fieldHint"), QStringLiteral("Type a year, or leave it empty"));
        ASSERT_NE(hint, nullptr) << "a hint under the field says why";
        EXPECT_FALSE(save->isEnabled());
        keepPicture(window, round == 1 ? "year-refused-1" : "year-refused-2");
        // A click on the refused Save changes nothing and leaves the sheet open.
        test::clickWhenStill(*save);
        QTest::qWait(300);
        ASSERT_NE(findItem(window, QStringLiteral("yearField")), nullptr);
        EXPECT_EQ(sql("SELECT year" + where, {songId}), u"2002");

        if (round == 1) {
            test::clickWhenStill(*findItem(window, QStringLiteral("cancelButton")));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return findItem(window, QStringLiteral("yearField")) == nullptr; }, kWaitMs));
            EXPECT_EQ(sql("SELECT year" + where, {songId}), u"2002")
                << "Cancel keeps the stored year";
            continue;
        }
        // Emptied, the field means no year: the hint goes and Save clears it.
        typeInto(*year, QString());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return findItem(window, QStringLiteral("fieldHint")) == nullptr; }, kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return save->isEnabled(); }, kWaitMs));
        test::clickWhenStill(*save);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return findItem(window, QStringLiteral("yearField")) == nullptr; }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return sql("SELECT quote(year)" + where, {songId}) == u"NULL"; }, kWaitMs));
    }
}

TEST_F(RealSaves, ALockedFilesFailedSaveIsShownByNameAndTryAgainWritesItOnceUnlocked) {
    const auto folder = test::temporaryHome() / "Locked";
    test::scanAlbum(folder, {"Locked Song", "Open Song"}, 1);
    ASSERT_TRUE(open(test::offlineServices()));
    QQuickWindow& window = *mApplication->window();
    std::string songId;
    ASSERT_TRUE(openTrackInfo("Locked Song", songId));
    const std::string where = " FROM songs WHERE id = ?";
    const QString file = sql("SELECT filePath" + where, {songId});
    const QString fileName = QString::fromStdString(
        std::filesystem::path(file.toStdString()).filename().string());
    auto lock = std::make_unique<test::LockedFile>(file.toStdString());
    VORRATA_REQUIRE_LOCK(*lock);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 2) {
            mApplication->windowContext()->requestTrackInfo(QString::fromStdString(songId));
        }
        QQuickItem* title = nullptr;
        QQuickItem* save = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                title = findItem(window, QStringLiteral("titleField"));
                save = findItem(window, QStringLiteral("saveButton"));
                return title != nullptr && save != nullptr && save->isEnabled();
            },
            kWaitMs));
        const QString typed = QStringLiteral("Locked Edit %1").arg(round);
        typeInto(*title, typed);
        test::clickWhenStill(*save);

        // The library takes the edit; the file keeps its tags, and the window says so by name.
        QQuickItem* named = shownText(QStringLiteral("failedFileName"), fileName);
        ASSERT_NE(named, nullptr) << "no notice names " << fileName.toStdString() << "; shown: "
                                  << mApplication->runner()->tagWriteNotice()->shown()
                                  << ", items: "
                                  << window.findChildren<QQuickItem*>(
                                               QStringLiteral("failedFileName"))
                                         .size();
        EXPECT_NE(shownText(QStringLiteral("failedFileReason"),
                            QStringLiteral("The file is read-only.")),
                  nullptr);
        EXPECT_EQ(sql("SELECT title || '|' || pendingTagWrite" + where, {songId}), typed + "|1");
        EXPECT_FALSE(fileTags(songId).contains(typed));
        EXPECT_TRUE(fileTags(songId).contains(u"Locked Song"));
        keepPicture(window, round == 1 ? "locked-file-1" : "locked-file-2");

        if (round == 1) {
            // OK puts the notice away; the write stays pending.
            test::clickWhenStill(*findItem(window, QStringLiteral("filesNotChangedOk")));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !mApplication->runner()->tagWriteNotice()->shown(); }, kWaitMs));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return test::namedItem(window.contentItem(), QStringLiteral("failedFileName"), true) ==
                           nullptr;
                },
                kWaitMs));
            EXPECT_EQ(sql("SELECT pendingTagWrite" + where, {songId}), u"1");
            continue;
        }
        // Unlocked, Try Again writes the file and the notice goes.
        lock.reset();
        test::clickWhenStill(*findItem(window, QStringLiteral("tryAgainButton")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return test::namedItem(window.contentItem(), QStringLiteral("failedFileName"), true) == nullptr;
            },
            kWaitMs));
        EXPECT_FALSE(mApplication->runner()->tagWriteNotice()->shown());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return sql("SELECT pendingTagWrite" + where, {songId}) == u"0"; }, kWaitMs));
        EXPECT_TRUE(fileTags(songId).contains(typed)) << fileTags(songId).toStdString();
    }
}

// A save whose file is locked (chattr +i) and one whose folder is away (a disk outside HOME
// renamed away) are told once; the waiting tags go into both files once the file is unlocked and
// the disk is back, after Ctrl+R in the first round and at the next start in the second. A file
// still locked is not told again at Ctrl+R, and once more only at a start.
TEST_F(RealSaves, AFailedWriteReachesItsFileAfterARefreshAndAtTheNextStart) {
    const auto home = test::temporaryHome() / "Waiting";
    test::OutsideFolder usb("USB");
    test::scanAlbum(home, {"Locked Song"}, 1);
    test::scanAlbum(usb.path(), {"Away Song"}, 1);
    {
        // One scan of both, as the program's refresh makes (each scanAlbum scans its own alone).
        DesktopLibraryWriter writer;
        AVAudioMetadataReader tags;
        writer.applyScan(LibraryScanner(tags, LibraryPaths::artDirectory())
                             .scan({home, usb.path()}, writer.scanRecord()));
        SettingsStore(writer.database()).setMusicDirectories({home.string(), usb.path().string()});
    }
    ASSERT_TRUE(open(test::offlineServices()));
    const auto idOf = [this](const std::string& title) {
        for (const Track& track : mApplication->library()->tracks()) {
            if (track.title == title) {
                return track.id;
            }
        }
        return std::string();
    };
    const std::string lockedId = idOf("Locked Song");
    const std::string awayId = idOf("Away Song");
    ASSERT_FALSE(lockedId.empty());
    ASSERT_FALSE(awayId.empty());
    const auto pending = [&](const std::string& id) {
        return sql("SELECT pendingTagWrite FROM songs WHERE id = ?", {id}) == u"1";
    };
    const std::filesystem::path lockedFile =
        sql("SELECT filePath FROM songs WHERE id = ?", {lockedId}).toStdString();
    // Each attempt's end tells the notice, shown or not: what it then shows is its answer.
    const auto afterNextAttempt = [&](const std::function<void()>& start) {
        QSignalSpy ended(mApplication->runner()->tagWriteNotice(), &TagWriteNotice::changed);
        start();
        return QTest::qWaitFor([&] { return ended.count() > 0; }, kWaitMs);
    };
    // Ctrl+R once the refresh before it is over (the shortcut does nothing while one runs).
    const auto refresh = [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mApplication->settings().isScanning(); },
                                    kWaitMs));
        test::pressKey(QStringLiteral("ctrl+r"));
    };
    // The window's own word that the disk is away, put away as a person does.
    const auto dismissAway = [&] {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::shownItem(window(), QStringLiteral("folderAwayOk")) != nullptr; },
            kWaitMs));
        test::clickShown(window(), QStringLiteral("folderAwayOk"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::shownItem(window(), QStringLiteral("folderAwayOk")) == nullptr; },
            kWaitMs));
    };
    const auto names = [&] {
        QStringList shown;
        for (const QVariant& row : mApplication->runner()->tagWriteNotice()->files()) {
            shown.push_back(row.toMap()[QStringLiteral("name")].toString());
        }
        shown.sort();
        return shown;
    };

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        auto lock = std::make_unique<test::LockedFile>(lockedFile);
        VORRATA_REQUIRE_LOCK(*lock);
        std::filesystem::rename(usb.path(), usb.aside());
        const QString lockedTitle = QStringLiteral("Locked Edit %1").arg(round);
        const QString awayTitle = QStringLiteral("Away Edit %1").arg(round);
        for (const auto& [id, typed] : {std::pair(lockedId, lockedTitle), std::pair(awayId, awayTitle)}) {
            mApplication->windowContext()->requestTrackInfo(QString::fromStdString(id));
            QQuickItem* title = nullptr;
            QQuickItem* save = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    title = findItem(window(), QStringLiteral("titleField"));
                    save = findItem(window(), QStringLiteral("saveButton"));
                    return title != nullptr && save != nullptr && save->isEnabled();
                },
                kWaitMs));
            typeInto(*title, typed);
            test::clickWhenStill(*save);
            ASSERT_NE(shownText(QStringLiteral("failedFileName"), QStringLiteral("song0.flac")),
                      nullptr);
            test::clickWhenStill(*findItem(window(), QStringLiteral("filesNotChangedOk")));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !mApplication->runner()->tagWriteNotice()->shown(); }, kWaitMs));
        }
        ASSERT_TRUE(pending(lockedId) && pending(awayId));

        if (round == 2) {
            // Started again while both still wait: the locked file is told once more, as this
            // run's first attempt meets it; the one away is not tried.
            ASSERT_TRUE(startWindow(test::offlineApplicationOptions()));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return mApplication->runner()->tagWriteNotice()->shown(); }, kWaitMs));
            EXPECT_EQ(names(), QStringList{QStringLiteral("song0.flac")});
            EXPECT_NE(shownText(QStringLiteral("failedFileReason"),
                                QStringLiteral("The file is read-only.")),
                      nullptr);
            keepPicture(window(), "waiting-at-start");
            test::clickShown(window(), QStringLiteral("filesNotChangedOk"));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !mApplication->runner()->tagWriteNotice()->shown(); }, kWaitMs));
            ASSERT_NO_FATAL_FAILURE(dismissAway());
        }
        // Ctrl+R with the file still locked and the disk away: not told again.
        ASSERT_TRUE(afterNextAttempt(refresh));
        EXPECT_FALSE(mApplication->runner()->tagWriteNotice()->shown());
        ASSERT_NO_FATAL_FAILURE(dismissAway());
        EXPECT_TRUE(pending(lockedId) && pending(awayId));
        EXPECT_TRUE(fileTags(lockedId).contains(round == 1 ? u"Locked Song" : u"Locked Edit 1"));

        // Unlocked and back: the next refresh, or the next start, writes both.
        lock.reset();
        std::filesystem::rename(usb.aside(), usb.path());
        if (round == 1) {
            ASSERT_TRUE(afterNextAttempt(refresh));
        } else {
            ASSERT_TRUE(startWindow(test::offlineApplicationOptions()));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pending(lockedId) && !pending(awayId); },
                                    kWaitMs));
        EXPECT_FALSE(mApplication->runner()->tagWriteNotice()->shown());
        EXPECT_TRUE(fileTags(lockedId).contains(lockedTitle)) << fileTags(lockedId).toStdString();
        EXPECT_TRUE(fileTags(awayId).contains(awayTitle)) << fileTags(awayId).toStdString();
    }
}

} // namespace
} // namespace vorrata
