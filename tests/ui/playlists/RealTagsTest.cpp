// A playlist's details sheet typed into with real keys: the playlist picked in the sidebar, its
// ⓘ clicked and the tags typed with xdotool through the X server, what Save stored read back
// from its file. Runs through tests/ui/search/real-keys, which gives it an X server and a session
// bus of its own; elsewhere it skips.
#include "app/Application.h"
#include "database/DesktopLibraryWriter.h"
#include "lib/sqlite/Transaction.h"
#include "support/OfflineServices.h"
#include "support/QtPrinters.h"
#include "support/RealApplication.h"
#include "support/RealInput.h"
#include "support/ScannedAlbum.h"
#include "support/TestEnvironment.h"
#include "ui/shell/WindowContext.h"

#include <QColor>
#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

using test::kRealWaitMs;

// The tags the chips of a row of chips show, in their order.
QStringList chipsOfRow(QQuickItem& row) {
    QStringList texts;
    for (QQuickItem* chip : row.childItems()) {
        const QVariant text = chip->property("modelData");
        if (text.isValid() && chip->isVisible()) {
            texts.append(text.toString());
        }
    }
    return texts;
}

// The tags the chips of the sheet's tag field show, in their order.
QStringList chipTexts(QQuickItem& field) {
    QStringList texts;
    QQuickItem* chips = test::namedItem(&field, QStringLiteral("chips"));
    if (chips == nullptr) {
        return texts;
    }
    for (QQuickItem* chip : chips->childItems()) {
        const QVariant text = chip->property("modelData");
        if (text.isValid() && chip->isVisible()) {
            texts.append(text.toString());
        }
    }
    return texts;
}

// The item the keyboard is on, for a failure's message.
std::string focusName(QQuickWindow& window) {
    QQuickItem* item = window.activeFocusItem();
    return item == nullptr ? std::string("nothing")
                           : item->objectName().toStdString() + " (" +
                                 item->metaObject()->className() + ")";
}

// Clicks the ⓘ of the playlist page on show and gives the details sheet's fields page once it
// is up with its tag entry; null when it does not come.
QQuickItem* openDetails(QQuickWindow& window) {
    QQuickItem* info = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                QQuickItem* header = test::shownItem(window, QStringLiteral("playlistHeader"));
                info = test::namedItem(header, QStringLiteral("infoButton"), true);
                return info != nullptr && info->width() > 0;
            },
            kRealWaitMs)) {
        return nullptr;
    }
    test::clickWhenStill(*info);
    QQuickItem* fields = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            fields = test::shownItem(window, QStringLiteral("fieldsPage"));
            return test::namedItem(fields, QStringLiteral("entry"), true) != nullptr;
        },
        kRealWaitMs);
    return test::namedItem(fields, QStringLiteral("entry"), true) != nullptr ? fields : nullptr;
}

TEST(RealTags, EveryCommaAndReturnInTheDetailsSheetAddsATagAndSaveStoresThemAll) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    test::scanAlbum(test::temporaryHome() / "Music", {"Harbour Lights", "Harbour Rain"}, 1);
    DesktopLibraryWriter().write([](WriteTransaction& tx) {
        tx.exec("INSERT INTO playlists (id, name, isAuto) VALUES ('list-Evening', 'Evening', 0)");
    });
    Application application(test::offlineApplicationOptions());
    ASSERT_TRUE(test::startJourney(application));
    QQuickWindow& window = *application.window();

    // The playlist in the sidebar, then the ⓘ of its page.
    QQuickItem* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            row = test::namedItem(window.contentItem(), QStringLiteral("playlist-list-Evening"),
                                  true);
            return row != nullptr && row->width() > 0;
        },
        kRealWaitMs))
        << "the playlist is not in the sidebar";
    test::clickWhenStill(*row);
    QQuickItem* const fields = openDetails(window);
    ASSERT_NE(fields, nullptr) << "the details sheet opens on its fields";
    QQuickItem* const entry = test::namedItem(fields, QStringLiteral("entry"), true);
    QQuickItem* const save = test::shownItem(window, QStringLiteral("saveButton"));
    ASSERT_NE(save, nullptr);
    // The entry flows after the chips, inside their row.
    QQuickItem* const chipRow = test::namedItem(fields, QStringLiteral("chips"), true);
    ASSERT_NE(chipRow, nullptr);
    QQuickItem& field = *chipRow;
    test::clickWhenStill(*entry);
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry->hasActiveFocus(); }, kRealWaitMs))
        << "focus on: " << focusName(window);

    // Each comma and the Return turn what was typed into a chip at once.
    struct Step {
        QString keys;
        QStringList chips;
    } steps[] = {
        {QStringLiteral("one,"), {QStringLiteral("one")}},
        {QStringLiteral("two,"), {QStringLiteral("one"), QStringLiteral("two")}},
        {QStringLiteral("three"), {QStringLiteral("one"), QStringLiteral("two")}},
    };
    for (const Step& step : steps) {
        test::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                       step.keys});
        EXPECT_TRUE(QTest::qWaitFor([&] { return chipTexts(field) == step.chips; }, kRealWaitMs))
            << "after typing " << step.keys.toStdString() << ": "
            << chipTexts(field).join(',').toStdString() << "; the entry holds \""
            << entry->property("text").toString().toStdString() << "\", the field's tags "
            << field.property("tags").toStringList().join(',').toStdString()
            << "; focus on: " << focusName(window);
    }
    test::pressKey(QStringLiteral("Return"));
    const QStringList all{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return chipTexts(field) == all; }, kRealWaitMs))
        << chipTexts(field).join(',').toStdString();
    EXPECT_EQ(entry->property("text").toString(), QString());

    // The entry follows the last chip in the chips' own flow, at least 90 wide.
    QQuickItem* const box = test::namedItem(&field, QStringLiteral("entryBox"), true);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentItem(), &field);
    EXPECT_GE(box->width(), 90.0);
    QQuickItem* lastChip = nullptr;
    for (QQuickItem* chip : field.childItems()) {
        if (chip->property("modelData").toString() == u"three") {
            lastChip = chip;
        }
    }
    ASSERT_NE(lastChip, nullptr);
    EXPECT_EQ(box->y(), lastChip->y());
    EXPECT_EQ(box->x(), lastChip->x() + lastChip->width() + 6);
    EXPECT_EQ(lastChip->property("color").value<QColor>(), QColor(0x1A, 0x1A, 0x1A));
    if (const char* shot = std::getenv("VORRATA_REAL_PICTURES")) {
        window.grabWindow().save(QString::fromUtf8(shot) + QStringLiteral("/tags-sheet.png"));
    }

    test::clickWhenStill(*save);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::shownItem(window, QStringLiteral("fieldsPage")) == nullptr; },
        kRealWaitMs))
        << "the sheet closes after the save";
    const QString stored = QStringLiteral(R"(["one","two","three"])");
    EXPECT_EQ(test::libraryAnswer(
                  QStringLiteral("SELECT tags FROM playlists WHERE id = 'list-Evening'"), stored),
              stored);

    // The page shows the tags as read-only chips: no remove button, and a click on a chip,
    // where the button used to be, takes nothing away.
    QQuickItem* pageChips = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QQuickItem* header = test::shownItem(window, QStringLiteral("playlistTags"));
            pageChips = header;
            return header != nullptr && chipsOfRow(*header) == all;
        },
        kRealWaitMs));
    for (QQuickItem* chip : pageChips->childItems()) {
        QQuickItem* remove = test::namedItem(chip, QStringLiteral("removeTag"));
        EXPECT_TRUE(remove == nullptr || !remove->isVisible());
    }
    for (const QString& tag : {QStringLiteral("one"), QStringLiteral("three")}) {
        for (QQuickItem* chip : pageChips->childItems()) {
            if (chip->property("modelData").toString() == tag) {
                test::clickScreen(test::screenPoint(*chip, QPointF(chip->width() - 8,
                                                                   chip->height() / 2)));
            }
        }
        QTest::qWait(300);
        EXPECT_EQ(chipsOfRow(*pageChips), all);
    }
    EXPECT_EQ(test::libraryAnswer(
                  QStringLiteral("SELECT tags FROM playlists WHERE id = 'list-Evening'"), stored),
              stored);
    if (const char* shot = std::getenv("VORRATA_REAL_PICTURES")) {
        window.grabWindow().save(QString::fromUtf8(shot) + QStringLiteral("/tags-page.png"));
    }
}

// A click anywhere in the tags' flow puts the keys in the entry: beside the entry, on a chip's
// text and in the gap between two chips, each twice, the keys coming from the description each
// time; a chip's × still takes its chip away.
TEST(RealTags, AClickOnAChipBetweenChipsOrBesideTheEntryTypesIntoTheEntry) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    test::scanAlbum(test::temporaryHome() / "Music", {"Harbour Lights"}, 1);
    DesktopLibraryWriter().write([](WriteTransaction& tx) {
        tx.exec("INSERT INTO playlists (id, name, isAuto) VALUES ('list-Evening', 'Evening', 0)");
    });
    Application application(test::offlineApplicationOptions());
    ASSERT_TRUE(test::startJourney(application));
    QQuickWindow& window = *application.window();
    application.windowContext()->select(Destination::Kind::Playlist,
                                        QStringLiteral("list-Evening"));
    QQuickItem* const fields = openDetails(window);
    ASSERT_NE(fields, nullptr) << "the details sheet opens on its fields";
    QQuickItem* const entry = test::namedItem(fields, QStringLiteral("entry"), true);
    QQuickItem* const description =
        test::namedItem(fields, QStringLiteral("descriptionField"), true);
    QQuickItem* const chips = test::namedItem(fields, QStringLiteral("chips"), true);
    ASSERT_NE(description, nullptr);
    ASSERT_NE(chips, nullptr);
    (void)test::stillPoint(*chips); // the sheet has come to rest
    const auto chipNamed = [&](const QString& tag) -> QQuickItem* {
        for (QQuickItem* chip : chips->childItems()) {
            if (chip->isVisible() && chip->property("modelData").toString() == tag) {
                return chip;
            }
        }
        return nullptr;
    };
    struct Place {
        const char* name;
        // Where to click, on the screen, among the chips there are.
        std::function<QPoint()> at;
    };
    const Place places[] = {
        {"beside the entry",
         [&] {
             QQuickItem* box = test::namedItem(chips, QStringLiteral("entryBox"), true);
             return test::screenPoint(*box, QPointF(box->width() + 24, box->height() / 2));
         }},
        {"a chip's text",
         [&] {
             QQuickItem* chip = chipNamed(QStringLiteral("solo"));
             return test::screenPoint(*chip, QPointF(14, chip->height() / 2));
         }},
        {"between two chips",
         [&] {
             QQuickItem* chip = chipNamed(QStringLiteral("solo"));
             return test::screenPoint(*chip, QPointF(chip->width() + 3, chip->height() / 2));
         }},
    };
    QStringList tags;
    int typed = 0;
    for (const Place& place : places) {
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(std::string(place.name) + " round " + std::to_string(round));
            test::clickWhenStill(*description);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !entry->hasActiveFocus(); }, kRealWaitMs));
            test::clickScreen(place.at());
            EXPECT_TRUE(QTest::qWaitFor([&] { return entry->hasActiveFocus(); }, kRealWaitMs))
                << "the keys are on " << focusName(window);
            const QString tag = typed == 0 ? QStringLiteral("solo")
                                           : QStringLiteral("tag%1").arg(typed);
            ++typed;
            test::xdotool({QStringLiteral("type"), QStringLiteral("--delay"),
                           QStringLiteral("30"), tag});
            test::pressKey(QStringLiteral("Return"));
            tags.append(tag);
            EXPECT_TRUE(QTest::qWaitFor([&] { return chipTexts(*fields) == tags; }, kRealWaitMs))
                << chipTexts(*fields).join(',').toStdString() << "; the description holds \""
                << description->property("text").toString().toStdString() << "\"";
        }
    }
    if (const char* shot = std::getenv("VORRATA_REAL_PICTURES")) {
        window.grabWindow().save(QString::fromUtf8(shot) + QStringLiteral("/tags-clicked.png"));
    }

    // A chip's × still takes it away.
    QQuickItem* remove = test::namedItem(chipNamed(QStringLiteral("tag1")),
                                         QStringLiteral("removeTag"), true);
    ASSERT_NE(remove, nullptr);
    test::clickWhenStill(*remove);
    tags.removeAll(QStringLiteral("tag1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return chipTexts(*fields) == tags; }, kRealWaitMs))
        << chipTexts(*fields).join(',').toStdString();
}

} // namespace
} // namespace vorrata
