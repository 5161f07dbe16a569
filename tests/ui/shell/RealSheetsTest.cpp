// The window's modal sheets under the real pointer: clicks on a sheet's controls, over song rows
// of the page behind it, reach the sheet and nothing under it. The program's own window in an X
// server, clicks from xdotool, the song list's selection read from its model, what a pick
// stored read back from the library file. Runs through tests/ui/search/real-keys, which gives it
// an X server and a session bus of its own; elsewhere it skips.
#include "app/Application.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "fakes/FakeHttpServer.h"
#include "lib/sqlite/Transaction.h"
#include "support/OfflineServices.h"
#include "support/RealApplication.h"
#include "support/RealInput.h"
#include "support/ScannedAlbum.h"
#include "support/Services.h"
#include "support/TestEnvironment.h"
#include "ui/browse/SongListModel.h"
#include "ui/editing/ArtWellModel.h"
#include "ui/editing/TrackInfoDialogModel.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/library/LibraryModel.h"
#include "ui/playlists/CoverEditorModel.h"
#include "ui/shell/FolderChooser.h"
#include "ui/shell/WindowContext.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

using test::kRealWaitMs;

// Three records for every search: the sheet lists them over the song rows.
test::FakeReply lyricsAnswer(const test::FakeRequest& request) {
    if (request.target.startsWith("/api/search?q=")) {
        return test::FakeReply::json(R"json([
            {"id": 1, "trackName": "Harbour 1", "artistName": "Ann", "albumName": "Harbour",
             "duration": 5, "instrumental": false, "plainLyrics": "one"},
            {"id": 2, "trackName": "Harbour 1 (live)", "artistName": "Ann", "albumName": "",
             "duration": 5, "instrumental": false, "plainLyrics": "two"},
            {"id": 3, "trackName": "Harbour 1 (demo)", "artistName": "Ann", "albumName": "",
             "duration": 5, "instrumental": false, "plainLyrics": "three"}])json");
    }
    return test::FakeReply::json(R"({"code":404})", 404);
}

class RealSheets : public test::RealWindowTest {
protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        keepScreenAs = QStringLiteral("real-sheets");
        VORRATA_REQUIRE_SERVICE("pulse");
        std::vector<std::string> titles;
        for (int i = 1; i <= 16; ++i) {
            titles.push_back("Harbour " + std::to_string(i));
        }
        test::scanAlbum(test::temporaryHome() / "Music", titles, 1);
        // A playlist of every song, so its page is rows from top to bottom.
        DesktopLibraryWriter().write([](WriteTransaction& tx) {
            tx.exec(
                "INSERT INTO playlists (id, name, isAuto) VALUES ('list-Evening', 'Evening', 0)");
            tx.exec("INSERT INTO playlist_songs (playlistId, songId, position) "
                    "SELECT 'list-Evening', id, rowid FROM songs");
        });
        mLyrics.setHandler(lyricsAnswer);
        Application::Options options = test::offlineApplicationOptions();
        options.services = test::offlineServices(mLyrics.url());
        ASSERT_TRUE(startWindow(std::move(options), {.parkPointer = true}));
    }


    // The shown song list's model, once its rows are laid out.
    SongListModel* shownList() {
        QQuickItem* rows = test::shownItem(window(), QStringLiteral("songRows"));
        if (rows == nullptr || rows->property("count").toInt() == 0) {
            return nullptr;
        }
        return qobject_cast<SongListModel*>(rows->property("model").value<QObject*>());
    }
    [[nodiscard]] size_t selectedRows(SongListModel& list) {
        // A press that went through would select on its release: let the events run first.
        QTest::qWait(300);
        return list.controller().selection().size();
    }

    // Where a person would keep the screen of a sheet: VORRATA_REAL_SHEET_PICTURES=DIR.
    void keepPicture(const QString& name) {
        if (const QByteArray folder = qgetenv("VORRATA_REAL_SHEET_PICTURES"); !folder.isEmpty()) {
            test::settledGrab(QRect(window().position(), window().size()))
                .save(QDir(QString::fromLocal8Bit(folder)).filePath(name + ".png"));
        }
    }

    // Clicks the sidebar's "Evening" playlist.
    void openEvening() {
        QQuickItem* sidebarRow = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                sidebarRow = test::namedItem(window().contentItem(),
                                             QStringLiteral("playlist-list-Evening"), true);
                return sidebarRow != nullptr && sidebarRow->width() > 0;
            },
            kRealWaitMs));
        test::clickWhenStill(*sidebarRow);
    }
    // Clicks the playlist page's info button; gives the details sheet's cover row once it
    // shows, or null.
    QQuickItem* openDetails() {
        QQuickItem* info = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    QQuickItem* header =
                        test::shownItem(window(), QStringLiteral("playlistHeader"));
                    info = test::namedItem(header, QStringLiteral("infoButton"), true);
                    return info != nullptr && info->width() > 0;
                },
                kRealWaitMs)) {
            return nullptr;
        }
        test::clickWhenStill(*info);
        QQuickItem* coverRow = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (coverRow = test::shownItem(window(), QStringLiteral("coverRow"))); },
            kRealWaitMs);
        return coverRow;
    }

    // Opens the Evening playlist's cover sheet from its details and types `colour` over the
    // title's colour; gives the colour field, or null (a failure said).
    QQuickItem* typeCoverColour(const QString& colour) {
        QQuickItem* coverRow = openDetails();
        EXPECT_NE(coverRow, nullptr) << "the details sheet did not open";
        if (coverRow == nullptr) {
            return nullptr;
        }
        test::clickWhenStill(*coverRow);
        QQuickItem* field = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    field =
                        test::namedItem(window().contentItem(), QStringLiteral("colorField"), true);
                    return field != nullptr && field->width() > 0;
                },
                kRealWaitMs)) {
            ADD_FAILURE() << "the cover sheet did not open";
            return nullptr;
        }
        test::clickWhenStill(*field);
        test::pressKey(QStringLiteral("ctrl+a"));
        test::xdotool({QStringLiteral("type"), colour});
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->property("text").toString() == colour; },
                                    kRealWaitMs));
        return field;
    }

    // The item's middle lies over a row of `list` (the rows run under the sheet there).
    static bool overARow(QQuickItem& item, QQuickItem& rows) {
        const QPointF at = item.mapToItem(&rows, QPointF(item.width() / 2, item.height() / 2));
        return at.x() > 0 && at.x() < rows.width() && at.y() > 0 &&
               at.y() < std::min(rows.height(), rows.property("contentHeight").toDouble());
    }

    test::FakeHttpServer mLyrics;
};

// A pick in "Find Different Lyrics", over the songs screen's rows: the sheet stores it and
// closes, and no song row behind it is selected. Twice in one Get Info, the second pick as good
// as the first.
TEST_F(RealSheets, APickInFindLyricsStaysInTheSheetAndWorksEachTime) {
    mApplication->windowContext()->select(Destination::Kind::Songs);
    SongListModel* songs = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (songs = shownList()) != nullptr; }, kRealWaitMs));
    QQuickItem* rows = test::shownItem(window(), QStringLiteral("songRows"));
    const std::vector<Track> tracks = mApplication->library()->tracks();
    ASSERT_FALSE(tracks.empty());
    const std::string songId = tracks.front().id;
    mApplication->windowContext()->requestTrackInfo(QString::fromStdString(songId));

    const struct {
        int row;
        const char* stored;
    } picks[] = {{1, "user 2"}, {2, "user 3"}};
    int round = 0;
    for (const auto& pick : picks) {
        SCOPED_TRACE("round " + std::to_string(++round));
        QQuickItem* find = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (find = test::shownItem(window(), QStringLiteral("findLyricsButton"))); },
            kRealWaitMs));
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
        test::clickWhenStill(*find);
        QQuickItem* results = nullptr;
        QQuickItem* record = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                results = test::shownItem(window(), QStringLiteral("results"));
                if (results == nullptr || results->property("count").toInt() != 3) {
                    return false;
                }
                QMetaObject::invokeMethod(results, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, record),
                                          Q_ARG(int, pick.row));
                return record != nullptr && record->width() > 0;
            },
            kRealWaitMs))
            << "the sheet lists no records";
        EXPECT_TRUE(overARow(*record, *rows)) << "the record does not lie over a song row";
        keepPicture(QStringLiteral("find-lyrics-%1").arg(round));
        test::clickWhenStill(*record);
        EXPECT_EQ(test::libraryAnswer(
                      QStringLiteral("SELECT source || ' ' || lrclibId FROM song_lyrics WHERE "
                                     "songId = '%1'")
                          .arg(QString::fromStdString(songId)),
                      QString::fromUtf8(pick.stored)),
                  QString::fromUtf8(pick.stored))
            << "the pick was not stored";
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return test::shownItem(window(), QStringLiteral("results")) == nullptr; },
            kRealWaitMs))
            << "the sheet stays open after the pick";
        EXPECT_EQ(selectedRows(*songs), 0u) << "the click also selected the song behind it";
    }
}

// The playlist details sheet over the playlist's own rows: "Add Cover" and the cover editor's
// controls take their clicks, and no row of the page behind is selected. Twice.
TEST_F(RealSheets, ClicksInThePlaylistDetailsSheetNeverSelectTheRowsBehind) {
    ASSERT_NO_FATAL_FAILURE(openEvening());
    SongListModel* songs = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (songs = shownList()) != nullptr && songs->count() == 16; }, kRealWaitMs));
    QQuickItem* rows = test::shownItem(window(), QStringLiteral("songRows"));

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QQuickItem* addCover = openDetails();
        ASSERT_NE(addCover, nullptr) << "the details sheet did not open";
        EXPECT_TRUE(overARow(*addCover, *rows)) << "\"Add Cover\" does not lie over a song row";
        keepPicture(QStringLiteral("details-%1").arg(round));
        test::clickWhenStill(*addCover);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::shownItem(window(), QStringLiteral("coverPage")) != nullptr; },
            kRealWaitMs))
            << "\"Add Cover\" did not open the cover editor";
        EXPECT_EQ(selectedRows(*songs), 0u) << "\"Add Cover\" also selected a song behind it";

        // The editor's own controls: a colour swatch and the shadow box.
        for (const QString& name : {QStringLiteral("swatch#FFFFFF"), QStringLiteral("shadowBox")}) {
            SCOPED_TRACE(name.toStdString());
            QQuickItem* control = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    // The swatches are a repeater's: items of the sheet, not its children.
                    control = test::namedItem(window().contentItem(), name, true);
                    return control != nullptr && control->width() > 0;
                },
                kRealWaitMs))
                << "no " << name.toStdString() << " in the cover editor";
            if (!overARow(*control, *rows)) {
                continue; // nothing under it to reach
            }
            test::clickWhenStill(*control);
            EXPECT_EQ(selectedRows(*songs), 0u)
                << name.toStdString() << " also selected a song behind it";
        }
        keepPicture(QStringLiteral("cover-editor-%1").arg(round));

        QQuickItem* cancel = test::shownItem(window(), QStringLiteral("cancelButton"));
        ASSERT_NE(cancel, nullptr);
        test::clickWhenStill(*cancel);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::shownItem(window(), QStringLiteral("coverPage")) == nullptr; },
            kRealWaitMs))
            << "Cancel did not close the sheet";
        EXPECT_EQ(selectedRows(*songs), 0u) << "Cancel also selected a song behind it";
    }
    // And the rows still take a click of their own once the sheet is gone.
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(rows, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 2));
    ASSERT_NE(row, nullptr);
    test::clickWhenStill(*row);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return songs->controller().selection().size() == 1; }, kRealWaitMs));
}

// The playlist details sheet keeps its unsaved cover work: presses beside it leave it open with
// the colour typed, and Save applies a picture still waiting for "Apply Crop" and stores it with
// the colour. Twice, each time with its own colour and picture.
TEST_F(RealSheets, ThePlaylistCoverSheetKeepsItsWorkUntilSaveAndSaveAppliesThePicture) {
    ASSERT_NO_FATAL_FAILURE(openEvening());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownList() != nullptr; }, kRealWaitMs));
    const struct {
        const char* colour;
        QColor picture;
    } rounds[] = {{"#12AB34", Qt::red}, {"#4455FF", Qt::darkCyan}};
    int round = 0;
    QString lastCover;
    for (const auto& r : rounds) {
        SCOPED_TRACE("round " + std::to_string(++round));
        QQuickItem* colour = typeCoverColour(QString::fromLatin1(r.colour));
        ASSERT_NE(colour, nullptr);
        ASSERT_FALSE(HasFailure());

        // Presses beside the sheet, over the sidebar and over the song rows: it stays.
        QQuickItem* sheet = test::shownItem(window(), QStringLiteral("coverPage"));
        ASSERT_NE(sheet, nullptr);
        for (const QPoint beside : {QPoint(60, 400), QPoint(window().width() - 60, 700)}) {
            test::clickScreen(window().mapToGlobal(beside));
            QTest::qWait(300);
            ASSERT_NE(test::shownItem(window(), QStringLiteral("coverPage")), nullptr)
                << "a press at " << beside.x() << "," << beside.y() << " closed the sheet";
            EXPECT_EQ(colour->property("text").toString(), QLatin1String(r.colour))
                << "the typed colour is gone";
        }

        // A picture chosen and left waiting for its crop, then Save.
        QQuickItem* editorItem = test::shownItem(window(), QStringLiteral("coverEditor"));
        ASSERT_NE(editorItem, nullptr);
        auto* editor = editorItem->property("editor").value<CoverEditorModel*>();
        ASSERT_NE(editor, nullptr);
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(r.picture);
        const QString file = QDir(QString::fromStdString(test::temporaryHome().string()))
                                 .filePath(QStringLiteral("picture-%1.png").arg(round));
        ASSERT_TRUE(picture.save(file));
        editor->acceptFile(file);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isCropping(); }, kRealWaitMs));
        keepPicture(QStringLiteral("cover-crop-waiting-%1").arg(round));
        QQuickItem* save = test::shownItem(window(), QStringLiteral("saveButton"));
        ASSERT_NE(save, nullptr);
        test::clickWhenStill(*save);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::shownItem(window(), QStringLiteral("coverPage")) == nullptr; },
            kRealWaitMs))
            << "Save did not close the sheet";
        const QString query =
            QStringLiteral("SELECT coverFontColor || '|' || ifnull(coverBgPath, '') FROM "
                           "playlists WHERE id = 'list-Evening'");
        QString stored;
        (void)QTest::qWaitFor(
            [&] {
                stored = test::libraryRows(query);
                return stored.startsWith(QLatin1String(r.colour) + QLatin1Char('|')) &&
                       stored.section('|', 1) != lastCover;
            },
            kRealWaitMs);
        EXPECT_TRUE(stored.startsWith(QLatin1String(r.colour) + QLatin1Char('|')))
            << "stored: " << stored.toStdString();
        EXPECT_FALSE(stored.section('|', 1).isEmpty()) << "the picture was not stored";
        const QString cover = stored.section('|', 1);
        EXPECT_NE(cover, lastCover) << "the new picture was not stored";
        lastCover = cover;
    }
}

// The shown name line `name` of the picture chooser's list, or null.
QQuickItem* chooserRow(QQuickWindow& window, const QString& name) {
    QObject* sheet = window.findChild<QObject*>(QStringLiteral("PictureChooserSheet"));
    if (sheet == nullptr) {
        return nullptr;
    }
    auto* content = sheet->property("contentItem").value<QQuickItem*>();
    std::vector<QQuickItem*> items;
    test::itemsUnder(content, items);
    for (QQuickItem* item : items) {
        if (item->isVisible() && item->width() > 0 && item->property("text").toString() == name &&
            item->inherits("QQuickText")) {
            return item;
        }
    }
    return nullptr;
}

// How light the sheet's backdrop is on screen (0 black, 255 white): the mean of its pixels'
// lightness.
int meanLightness(QQuickItem& backdrop) {
    const QPoint at = test::screenPoint(backdrop, QPointF(0, 0));
    const QImage seen =
        test::settledGrab(QRect(at, QSize(int(backdrop.width()), int(backdrop.height()))));
    qint64 sum = 0;
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            sum += QColor(seen.pixel(x, y)).lightness();
        }
    }
    return seen.isNull() ? 255 : int(sum / (qint64(seen.width()) * seen.height()));
}

// ~/Pictures with a subfolder "Trips" holding trip.png, and dusk.png and notes.txt; its path, or
// empty (a failure said).
QString makePictures() {
    const QString pictures =
        QDir(QString::fromStdString(test::temporaryHome().string())).filePath("Pictures");
    EXPECT_TRUE(QDir().mkpath(pictures + "/Trips"));
    for (const auto& [name, colour] :
         {std::pair{"Trips/trip.png", Qt::red}, std::pair{"dusk.png", Qt::darkCyan}}) {
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(colour);
        if (!picture.save(pictures + "/" + name)) {
            ADD_FAILURE() << "could not write " << name;
            return {};
        }
    }
    QFile notes(pictures + "/notes.txt");
    EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
    return pictures;
}

void doubleClickAt(QPoint at) {
    test::xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                   QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                   QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
}

// The cover editor's picture is chosen in the window's own dark chooser, which opens in the
// pictures folder each time (not where the program was started, nor where the last choice was
// made) and lists the subfolders and pictures only. Twice in one cover editor: first into a
// subfolder by a double click and a picture there by a click and "Choose", then, opened afresh
// in the pictures folder, a picture by a double click; Save stores the second.
TEST_F(RealSheets, TheCoverEditorsPictureIsChosenInTheWindowsOwnChooserFromThePicturesFolder) {
    const QString pictures = makePictures();
    ASSERT_FALSE(pictures.isEmpty());
    ASSERT_NO_FATAL_FAILURE(openEvening());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownList() != nullptr; }, kRealWaitMs));
    QQuickItem* coverRow = openDetails();
    ASSERT_NE(coverRow, nullptr) << "the details sheet did not open";
    test::clickWhenStill(*coverRow);
    QQuickItem* preview = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            preview = test::shownItem(window(), QStringLiteral("preview"));
            return preview != nullptr && preview->width() > 0;
        },
        kRealWaitMs))
        << "the cover editor did not open";
    QQuickItem* editorItem = test::shownItem(window(), QStringLiteral("coverEditor"));
    ASSERT_NE(editorItem, nullptr);
    auto* editor = editorItem->property("editor").value<CoverEditorModel*>();
    ASSERT_NE(editor, nullptr);
    FolderChooser& chooser = application().pictureChooser();

    const struct {
        const char* folder; // double clicked first, or none
        const char* picture;
        bool byDoubleClick;
    } rounds[] = {{"Trips", "trip.png", false}, {nullptr, "dusk.png", true}};
    int round = 0;
    for (const auto& r : rounds) {
        SCOPED_TRACE("round " + std::to_string(++round));
        test::clickWhenStill(*preview);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return chooser.isShown() && chooser.folder() == pictures; }, kRealWaitMs))
            << "the chooser lists \"" << chooser.folder().toStdString() << "\"";
        QQuickItem* title = test::shownItem(window(), QStringLiteral("folderChooserTitle"));
        ASSERT_NE(title, nullptr) << "the window's own chooser is not shown";
        EXPECT_EQ(title->property("text").toString(), "Choose Picture");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return chooserRow(window(), QStringLiteral("dusk.png")) != nullptr; },
            kRealWaitMs));
        EXPECT_NE(chooserRow(window(), QStringLiteral("Trips")), nullptr);
        EXPECT_EQ(chooserRow(window(), QStringLiteral("notes.txt")), nullptr)
            << "a file that is no picture is listed";
        QObject* sheet = window().findChild<QObject*>(QStringLiteral("PictureChooserSheet"));
        auto* backdrop = sheet->property("background").value<QQuickItem*>();
        ASSERT_NE(backdrop, nullptr);
        EXPECT_LT(meanLightness(*backdrop), 80) << "the chooser is not drawn dark";
        keepPicture(QStringLiteral("picture-chooser-%1").arg(round));

        QString folder = pictures;
        if (r.folder != nullptr) {
            folder += "/" + QString::fromLatin1(r.folder);
            QQuickItem* row = chooserRow(window(), QString::fromLatin1(r.folder));
            ASSERT_NE(row, nullptr);
            const QPoint at = test::stillPoint(*row);
            doubleClickAt(at);
            ASSERT_TRUE(QTest::qWaitFor([&] { return chooser.folder() == folder; }, kRealWaitMs))
                << "a double click did not open " << r.folder;
        }
        const QString file = folder + "/" + QString::fromLatin1(r.picture);
        QQuickItem* row = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (row = chooserRow(window(), QString::fromLatin1(r.picture))) != nullptr; },
            kRealWaitMs));
        const QPoint at = test::stillPoint(*row);
        if (r.byDoubleClick) {
            doubleClickAt(at);
        } else {
            test::clickScreen(at);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    QQuickItem* field = test::shownItem(window(), QStringLiteral("folderPath"));
                    return field != nullptr && field->property("text").toString() == file;
                },
                kRealWaitMs))
                << "a click on the picture did not put it in the field";
            test::clickShown(window(), QStringLiteral("folderAdd"));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chooser.isShown() && editor->isCropping(); },
                                    kRealWaitMs))
            << "the picture was not taken into the editor";
        EXPECT_NE(test::shownItem(window(), QStringLiteral("coverPage")), nullptr)
            << "choosing closed the cover sheet";
        test::clickShown(window(), QStringLiteral("applyCropButton"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !editor->isCropping() && editor->hasBackground(); }, kRealWaitMs))
            << "the crop was not applied";
    }
    test::clickShown(window(), QStringLiteral("saveButton"));
    QString stored;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            stored = test::libraryRows(QStringLiteral(
                "SELECT ifnull(coverBgPath, '') FROM playlists WHERE id = 'list-Evening'"));
            return !stored.isEmpty();
        },
        kRealWaitMs))
        << "Save stored no cover";
}

// Get Info's cover is chosen in the same chooser, over the sheet: a double click on the tile
// opens it in the pictures folder each time, and a double click on a picture makes it the
// pending cover, the sheet still open. Twice, the second picture replacing the first.
TEST_F(RealSheets, GetInfosCoverIsChosenInTheWindowsOwnChooserFromThePicturesFolder) {
    const QString pictures = makePictures();
    ASSERT_FALSE(pictures.isEmpty());
    mApplication->windowContext()->select(Destination::Kind::Songs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownList() != nullptr; }, kRealWaitMs));
    const std::vector<Track> tracks = mApplication->library()->tracks();
    ASSERT_FALSE(tracks.empty());
    mApplication->windowContext()->requestTrackInfo(QString::fromStdString(tracks.front().id));
    QQuickItem* tile = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tile = test::shownItem(window(), QStringLiteral("dropArea"));
            return tile != nullptr && tile->width() > 0;
        },
        kRealWaitMs))
        << "Get Info's cover tile is not shown";
    QObject* sheet = window().findChild<QObject*>(QStringLiteral("TrackInfoDialog"));
    ASSERT_NE(sheet, nullptr);
    auto* info = sheet->property("model").value<TrackInfoDialogModel*>();
    ASSERT_NE(info, nullptr);
    ArtWellModel& well = *info->artWell();
    FolderChooser& chooser = application().pictureChooser();

    QByteArray lastPending;
    int round = 0;
    for (const char* name : {"dusk.png", "Trips"}) {
        SCOPED_TRACE("round " + std::to_string(++round));
        doubleClickAt(test::stillPoint(*tile));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return chooser.isShown() && chooser.folder() == pictures; }, kRealWaitMs))
            << "the chooser lists \"" << chooser.folder().toStdString() << "\"";
        keepPicture(QStringLiteral("get-info-chooser-%1").arg(round));
        QString picture = QString::fromLatin1(name);
        if (picture == "Trips") {
            QQuickItem* folder = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (folder = chooserRow(window(), picture)) != nullptr; }, kRealWaitMs));
            doubleClickAt(test::stillPoint(*folder));
            ASSERT_TRUE(QTest::qWaitFor([&] { return chooser.folder() == pictures + "/Trips"; },
                                        kRealWaitMs));
            picture = QStringLiteral("trip.png");
        }
        QQuickItem* row = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (row = chooserRow(window(), picture)) != nullptr; }, kRealWaitMs));
        doubleClickAt(test::stillPoint(*row));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return well.hasPending() && well.pendingArtData() != lastPending; }, kRealWaitMs))
            << "the picture did not become the pending cover";
        EXPECT_FALSE(chooser.isShown());
        EXPECT_NE(test::shownItem(window(), QStringLiteral("dropArea")), nullptr)
            << "choosing closed Get Info";
        lastPending = well.pendingArtData();
    }
}

// Counts the program's quits and keeps it running: each Ctrl+Q of the journey is seen, and the
// program is still there for the next.
class QuitCounter final : public QObject {
public:
    int quits = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            ++quits;
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Ctrl+Q quits with a sheet open, whichever: Get Info with its year field being typed in and
// the playlist details sheet, twice each (the quits counted and held back), then for real with
// Get Info open. The program's own event loop runs, as in main, so a quit ends it.
TEST_F(RealSheets, CtrlQQuitsWhileASheetIsOpen) {
    QuitCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    const std::vector<Track> tracks = mApplication->library()->tracks();
    ASSERT_FALSE(tracks.empty());
    const QString songId = QString::fromStdString(tracks.front().id);
    const auto quitPressed = [&](const char* where) {
        const int before = counter.quits;
        ASSERT_TRUE(test::focusWindow(window()));
        test::pressKey(QStringLiteral("ctrl+q"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter.quits > before; }, kRealWaitMs))
            << "Ctrl+Q in " << where << " did not quit";
    };
    const auto journey = [&] {
        mApplication->windowContext()->requestTrackInfo(songId);
        QQuickItem* title = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (title = test::shownItem(window(), QStringLiteral("sheetTitle"))); },
            kRealWaitMs))
            << "Get Info did not open";
        keepPicture(QStringLiteral("quit-from-get-info"));
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("Get Info, round " + std::to_string(round));
            quitPressed("Get Info");
        }
        QQuickItem* cancel = test::shownItem(window(), QStringLiteral("cancelButton"));
        ASSERT_NE(cancel, nullptr);
        test::clickWhenStill(*cancel);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::shownItem(window(), QStringLiteral("sheetTitle")) == nullptr; },
            kRealWaitMs));

        ASSERT_NO_FATAL_FAILURE(openEvening());
        ASSERT_NE(openDetails(), nullptr) << "the details sheet did not open";
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("playlist details, round " + std::to_string(round));
            quitPressed("the playlist details sheet");
        }
        EXPECT_NE(test::shownItem(window(), QStringLiteral("coverRow")), nullptr);

        // And once more for real: the loop ends with the program's own quit.
        QCoreApplication::instance()->removeEventFilter(&counter);
        ASSERT_TRUE(test::focusWindow(window()));
        test::pressKey(QStringLiteral("ctrl+q"));
    };
    QTimer::singleShot(0, [&] {
        journey();
        if (HasFailure()) {
            QCoreApplication::exit(1);
        }
    });
    QTimer::singleShot(8 * kRealWaitMs, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the last Ctrl+Q left the program running";
    QCoreApplication::instance()->removeEventFilter(&counter);
    EXPECT_EQ(counter.quits, 4);
}

// What a person typed into a sheet is asked about before Ctrl+Q ends the program, in the
// window's own question over the sheet: Cancel keeps the sheet and the typing, Save stores it
// and the program quits (each quit counted and held back). Twice typed into Get Info's title,
// then a colour typed in the playlist's cover sheet; the library file says what Save kept.
TEST_F(RealSheets, CtrlQAsksAboutWhatASheetHoldsAndSaveKeepsIt) {
    QuitCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    const auto uncount =
        qScopeGuard([&] { QCoreApplication::instance()->removeEventFilter(&counter); });
    const auto stored = [](const QString& query) { return test::libraryRows(query); };
    QObject* const question = window().findChild<QObject*>(QStringLiteral("QuitQuestion"));
    ASSERT_NE(question, nullptr);
    const auto asked = [&] { return question->property("opened").toBool(); };
    // Ctrl+Q with `field` holding what was typed: the question comes, naming `sheet`, and the
    // program stays.
    const auto quitAsks = [&](QQuickItem& field, const QString& typed, const char* sheet) {
        ASSERT_TRUE(test::focusWindow(window()));
        test::pressKey(QStringLiteral("ctrl+q"));
        ASSERT_TRUE(QTest::qWaitFor(asked, kRealWaitMs)) << "Ctrl+Q asked nothing";
        EXPECT_EQ(counter.quits, 0);
        EXPECT_EQ(field.property("text").toString(), typed);
        EXPECT_EQ(test::shownItem(window(), QStringLiteral("quitQuestionText"))
                      ->property("text")
                      .toString(),
                  QLatin1String(sheet) +
                      QStringLiteral(" holds changes you have not saved. Save them before you "
                                     "quit?"));
    };
    // The question's buttons are items of its row, made for each question.
    const auto answer = [&](const char* choice) {
        QQuickItem* button = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                button =
                    test::namedItem(window().contentItem(),
                                    QStringLiteral("quitQuestion") + QLatin1String(choice), true);
                return button != nullptr && button->width() > 0;
            },
            kRealWaitMs))
            << choice << " is not offered";
        test::clickWhenStill(*button);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !asked(); }, kRealWaitMs));
    };
    const auto typeInto = [&](QQuickItem& field, const QString& keys) {
        test::clickWhenStill(field);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field.hasActiveFocus(); }, kRealWaitMs));
        test::pressKey(QStringLiteral("End"));
        test::xdotool(
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), keys});
    };

    // The program's own event loop runs, as in main, so that a quit reaches it.
    const auto journey = [&] {
        const Track song = mApplication->library()->tracks().front();
        const QString songQuery = QStringLiteral("SELECT title FROM songs WHERE id = '%1'")
                                      .arg(QString::fromStdString(song.id));
        QString title = QString::fromStdString(song.title);
        for (const char* typed : {" edited", " again"}) {
            SCOPED_TRACE(std::string("Get Info, typed \"") + typed + "\"");
            mApplication->windowContext()->requestTrackInfo(QString::fromStdString(song.id));
            QQuickItem* field = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    field = test::shownItem(window(), QStringLiteral("titleField"));
                    return field != nullptr && field->property("text").toString() == title;
                },
                kRealWaitMs))
                << "Get Info did not open on " << title.toStdString();
            ASSERT_NO_FATAL_FAILURE(typeInto(*field, QString::fromLatin1(typed)));
            const QString edited = title + QString::fromLatin1(typed);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return field->property("text").toString() == edited; }, kRealWaitMs));

            ASSERT_NO_FATAL_FAILURE(quitAsks(*field, edited, "Get Info"));
            QTest::qWait(300);
            keepPicture(QStringLiteral("quit-question-get-info"));
            ASSERT_NO_FATAL_FAILURE(answer("Cancel"));
            EXPECT_EQ(counter.quits, 0);
            EXPECT_EQ(test::shownItem(window(), QStringLiteral("titleField")), field)
                << "Cancel keeps the sheet";
            EXPECT_EQ(stored(songQuery), title);

            ASSERT_NO_FATAL_FAILURE(quitAsks(*field, edited, "Get Info"));
            ASSERT_NO_FATAL_FAILURE(answer("Save"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return counter.quits == 1; }, kRealWaitMs))
                << "Save did not go on to quit";
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return test::shownItem(window(), QStringLiteral("titleField")) == nullptr; },
                kRealWaitMs))
                << "the sheet closes once saved";
            EXPECT_EQ(stored(songQuery), edited);
            title = edited;
            counter.quits = 0;
        }

        // The playlist's cover sheet, a colour typed in it.
        ASSERT_NO_FATAL_FAILURE(openEvening());
        QQuickItem* colour = typeCoverColour(QStringLiteral("#12AB34"));
        ASSERT_NE(colour, nullptr);
        ASSERT_FALSE(HasFailure());
        ASSERT_NO_FATAL_FAILURE(quitAsks(*colour, QStringLiteral("#12AB34"), "Playlist Details"));
        QTest::qWait(300);
        keepPicture(QStringLiteral("quit-question-cover"));
        ASSERT_NO_FATAL_FAILURE(answer("Save"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter.quits == 1; }, kRealWaitMs));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return test::shownItem(window(), QStringLiteral("coverPage")) == nullptr; },
            kRealWaitMs));
        EXPECT_EQ(stored(QStringLiteral("SELECT coverFontColor FROM playlists WHERE id = "
                                        "'list-Evening'")),
                  QStringLiteral("#12AB34"));
    };
    QTimer::singleShot(0, &counter, [&] {
        journey();
        QCoreApplication::exit(HasFailure() ? 1 : 0);
    });
    QTimer::singleShot(12 * kRealWaitMs, &counter, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

} // namespace
} // namespace vorrata
