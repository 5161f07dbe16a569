// The browse screens' Find under real keys: Ctrl+F pressed with xdotool opens a screen's search
// field, what is typed reaches it and Escape closes it, each time it is pressed; once closed,
// the field's round button and the count stand at once where they stay. Runs through
// tests/ui/search/real-keys, which gives it an X server and a session bus of its own;
// elsewhere it skips.
#include "app/Application.h"
#include "support/OfflineServices.h"
#include "support/RealApplication.h"
#include "support/RealInput.h"
#include "support/ScannedAlbum.h"
#include "support/TestEnvironment.h"
#include "ui/shell/WindowContext.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

using test::kRealWaitMs;

class RealFind : public test::RealWindowTest {
protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        keepScreenAs = QStringLiteral("real-find");
        test::scanAlbum(test::temporaryHome() / "Music", {"Harbour Lights", "Harbour Rain", "Tide"},
                        5);
        ASSERT_TRUE(startWindow(test::offlineApplicationOptions(), {.parkPointer = true}));
    }

    void keepPicture(const QString& name) {
        if (const QByteArray folder = qgetenv("VORRATA_REAL_PICTURES"); !folder.isEmpty()) {
            test::settledGrab(QRect(window().position(), window().size()))
                .save(QDir(QString::fromLocal8Bit(folder)).filePath(name + ".png"));
        }
    }
};

// Where an item's right edge meets its vertical middle, on the screen.
QPoint rightEdge(const QQuickItem& item) {
    return test::screenPoint(item, QPointF(item.width(), item.height() / 2));
}

TEST_F(RealFind, CtrlFOpensEverySearchEachTimeAndTheClosedButtonNeverMoves) {
    struct Screen {
        const char* name;
        Destination::Kind kind;
        QString bar;
        // Beside the closed button: the count, or the wishlist's sort.
        QString beside;
    };
    const Screen screens[] = {
        {"albums", Destination::Kind::Albums, QStringLiteral("gridSearch"),
         QStringLiteral("countText")},
        {"artists", Destination::Kind::Artists, QStringLiteral("gridSearch"),
         QStringLiteral("countText")},
        {"wishlist", Destination::Kind::Wishlist, QStringLiteral("wishlistSearch"),
         QStringLiteral("sortButton")},
        {"songs", Destination::Kind::Songs, QStringLiteral("songsSearch"),
         QStringLiteral("countText")},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        mApplication->windowContext()->select(screen.kind);
        QQuickItem* bar = nullptr;
        QQuickItem* button = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                bar = test::shownItem(window(), screen.bar);
                button = bar != nullptr ? test::namedItem(bar, QStringLiteral("searchButton"))
                                        : nullptr;
                return button != nullptr && button->isVisible() && button->width() > 0;
            },
            kRealWaitMs))
            << "the screen shows no search button";
        QQuickItem* field = test::namedItem(bar, QStringLiteral("searchBarField"));
        ASSERT_NE(field, nullptr);
        // The row the bar closes into, and what sits beside it, as they stand before any Find.
        const QPoint closed = test::stillPoint(*button);
        const QPoint buttonEdge = rightEdge(*button);
        QQuickItem* beside = nullptr;
        for (QQuickItem* row = bar->parentItem(); row != nullptr && beside == nullptr;
             row = row->parentItem()) {
            beside = test::namedItem(row, screen.beside, true);
        }
        ASSERT_NE(beside, nullptr);
        const QPoint besideAt = test::screenPoint(*beside);
        ASSERT_TRUE(test::focusWindow(window()));

        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            test::pressKey(QStringLiteral("ctrl+f"));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return bar->property("expanded").toBool() && field->hasActiveFocus(); },
                kRealWaitMs))
                << "Find opened no field";
            const QString typed = round == 1 ? QStringLiteral("harb") : QStringLiteral("tide");
            test::xdotool({QStringLiteral("type"), QStringLiteral("--delay"),
                           QStringLiteral("40"), typed});
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return bar->property("text").toString() == typed; }, kRealWaitMs))
                << "the typing reached \"" << bar->property("text").toString().toStdString()
                << "\"";
            if (round == 1) {
                keepPicture(QStringLiteral("find-%1").arg(QString::fromLatin1(screen.name)));
            }
            test::pressKey(QStringLiteral("Escape"));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !bar->property("expanded").toBool() && button->isVisible(); },
                kRealWaitMs))
                << "Escape did not close the field";
            // The row lays its items out before it draws its next frame: what is looked at is
            // what that frame shows, not the places of the moment between.
            ASSERT_TRUE(QQuickTest::qWaitForPolish(&window(), kRealWaitMs));
            EXPECT_EQ(bar->property("text").toString(), QString()) << "closing empties it";
            // From the first frame the button is shown it stands at the row's end, the count
            // (or sort) beside it where it was: looked at over a good part of a second.
            for (int look = 0; look < 8; ++look) {
                EXPECT_EQ(rightEdge(*button), buttonEdge) << "look " << look;
                EXPECT_EQ(test::screenPoint(*beside), besideAt) << "look " << look;
                QTest::qWait(80);
            }
            EXPECT_EQ(test::stillPoint(*button), closed);
        }
        if (screen.kind != Destination::Kind::Songs) {
            keepPicture(QString::fromLatin1(screen.name));
        }
    }
}

} // namespace
} // namespace vorrata
