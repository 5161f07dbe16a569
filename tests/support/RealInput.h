#pragma once

// Header only: for the tests that drive the program's window with real input in an X server of
// their own (tests/ui/search/real-keys); they link Qt Quick and Qt Test.

#include "database/LibraryPaths.h"
#include "support/SqliteText.h"
#include "support/ToolRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <iostream>
#include <vector>

namespace vorrata::test {

constexpr int kRealWaitMs = 30000; // generous: the machine may be busy many times over

/** Runs a desktop tool with the real runs' patience. */
inline ToolRun
runReal(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    return runTool(program, arguments, kRealWaitMs, environment);
}

/** Moves the pointer or presses keys through the X server's test extension. */
inline void xdotool(const QStringList& arguments) {
    const ToolRun ran = runReal(QStringLiteral("xdotool"), arguments);
    EXPECT_TRUE(ran.finished && ran.exitCode == 0)
        << "xdotool " << arguments.join(' ').toStdString() << ": " << ran.errors.toStdString();
}

/** Asks `program` again until it prints `expected`; gives what it printed last. */
inline QString waitForOutput(const QString& program, const QStringList& arguments,
                             const QString& expected) {
    ToolRun ran;
    (void)QTest::qWaitFor(
        [&] {
            ran = runReal(program, arguments);
            return ran.output == expected;
        },
        kRealWaitMs);
    return ran.output.isEmpty() ? ran.errors : ran.output;
}

/**
 * What the library of HOME answers to `query` now, `values` bound: its rows one a line, the
 * whole trimmed; the error where the read fails. The window's pending events are served after
 * the read, as a journey's every other look at the program lets them be.
 */
inline QString libraryRows(const QString& query, std::initializer_list<SqlValue> values = {}) {
    QString rows;
    try {
        rows = QString::fromStdString(
                   sqlRows(LibraryPaths::databaseFile().string(), query.toStdString(), values))
                   .trimmed();
    } catch (const std::exception& error) {
        rows = QString::fromUtf8(error.what());
    }
    QCoreApplication::processEvents();
    return rows;
}

/** The answer of the library of HOME to `query`, once it is `expected`. */
inline QString libraryAnswer(const QString& query, const QString& expected) {
    QString answer;
    (void)QTest::qWaitFor(
        [&] {
            answer = libraryRows(query);
            return answer == expected;
        },
        kRealWaitMs);
    return answer;
}

/** Gives the window the keyboard, through the window manager's way when asking is not enough. */
inline bool focusWindow(QQuickWindow& window) {
    window.requestActivate();
    if (!QTest::qWaitFor([&] { return window.isActive(); }, 5000)) {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                 QString::number(window.winId())});
    }
    return QTest::qWaitFor([&] { return window.isActive(); }, kRealWaitMs);
}

inline void itemsUnder(QQuickItem* root, std::vector<QQuickItem*>& items) {
    items.push_back(root);
    for (QQuickItem* child : root->childItems()) {
        itemsUnder(child, items);
    }
}

/** The first item of that name under `root` (itself included); null when there is none. */
inline QQuickItem* namedItem(QQuickItem* root, const QString& name, bool visibleOnly = false) {
    if (root == nullptr) {
        return nullptr;
    }
    std::vector<QQuickItem*> items;
    itemsUnder(root, items);
    for (QQuickItem* item : items) {
        if (item->objectName() == name && (!visibleOnly || item->isVisible())) {
            return item;
        }
    }
    return nullptr;
}

/** The song list's row of the song titled `title` under `root`; null while it is not built. */
inline QQuickItem* songRow(QQuickItem* root, const QString& title) {
    QQuickItem* list = namedItem(root, QStringLiteral("songRows"));
    if (list == nullptr) {
        return nullptr;
    }
    std::vector<QQuickItem*> items;
    itemsUnder(list, items);
    for (QQuickItem* item : items) {
        if (item->property("songId").isValid() && item->property("title").toString() == title) {
            return item;
        }
    }
    return nullptr;
}

/** Where `at` (in the item's own coordinates) is on the screen; the item's centre by default. */
inline QPoint screenPoint(const QQuickItem& item, QPointF at = QPointF(-1, -1)) {
    if (at.x() < 0) {
        at = QPointF(item.width() / 2, item.height() / 2);
    }
    return item.window()->mapToGlobal(item.mapToScene(at)).toPoint();
}

inline void pointerTo(QPoint at) {
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

/** Moves the real pointer to `at` and clicks `button` (1 left, 3 right) there. */
inline void clickScreen(QPoint at, int button = 1) {
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QString::number(button)});
}

inline void clickAt(const QQuickItem& item, int button = 1) {
    clickScreen(screenPoint(item), button);
}

/** Where the item's centre is once it has stopped moving (a sheet sliding in, a page or a
 *  scrolled list settling); a click sent while it moves lands on whatever passes under it. */
inline QPoint stillPoint(const QQuickItem& item) {
    QPoint at = screenPoint(item);
    (void)QTest::qWaitFor(
        [&] {
            QTest::qWait(150);
            const QPoint now = screenPoint(item);
            const bool still = now == at;
            at = now;
            return still;
        },
        kRealWaitMs);
    return at;
}

inline void clickWhenStill(const QQuickItem& item, int button = 1) {
    clickScreen(stillPoint(item), button);
}

/** The shown item of that name anywhere in the window (an open sheet's included), or null. */
inline QQuickItem* shownItem(QQuickWindow& window, const QString& name) {
    for (QQuickItem* item : window.findChildren<QQuickItem*>(name)) {
        if (item->isVisible()) {
            return item;
        }
    }
    return nullptr;
}

/** The shown title of the window's menu bar that reads `title`, or null. */
inline QQuickItem* menuBarItem(QQuickWindow& window, const QString& title) {
    for (QQuickItem* item : window.findChildren<QQuickItem*>()) {
        if (item->inherits("QQuickMenuBarItem") && item->isVisible() &&
            item->property("text").toString() == title) {
            return item;
        }
    }
    return nullptr;
}

/** Waits for the shown item of that name and clicks its middle. */
inline void clickShown(QQuickWindow& window, const QString& name) {
    QQuickItem* item = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            item = shownItem(window, name);
            return item != nullptr && item->width() > 0;
        },
        kRealWaitMs))
        << name.toStdString() << " is not shown";
    // A notice re-centres when a line of it appears or goes; a click sent before that lands
    // beside its button on a busy machine.
    clickWhenStill(*item);
}

/** Whether the item lies wholly inside `viewport` (a scrolled page's visible part). */
inline bool whollyInside(const QQuickItem& item, const QQuickItem& viewport) {
    const QRectF inViewport = item.mapRectToItem(&viewport, item.boundingRect());
    return QRectF(0, 0, viewport.width(), viewport.height()).contains(inViewport);
}

inline void pressKey(const QString& key) {
    xdotool({QStringLiteral("key"), key});
}

/** A rectangle of what the X server shows, read back from its root window. */
inline QImage grabScreen(const QRect& area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {};
    }
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

/** Keeps what the screen shows in a picture named after `name` and says where, for the one who
 *  reads a failure. */
inline void keepScreen(const QString& name) {
    const QString picture = QDir::temp().filePath(
        QStringLiteral("%1-%2.png").arg(name).arg(QCoreApplication::applicationPid()));
    grabScreen(QRect(0, 0, 1600, 1000)).save(picture);
    std::cerr << "the screen: " << picture.toStdString() << '\n';
}

/** A grab of `area` once the screen has stopped changing there (a glow or a cover drawn). */
inline QImage settledGrab(const QRect& area) {
    QImage last = grabScreen(area);
    QImage now;
    (void)QTest::qWaitFor(
        [&] {
            QTest::qWait(50);
            now = grabScreen(area);
            const bool same = last == now;
            last = now;
            return same;
        },
        kRealWaitMs);
    return now;
}

/** How many pixels of two grabs of one area differ by more than `tolerance` in a channel. */
inline int changedPixels(const QImage& before, const QImage& after, int tolerance = 24) {
    if (before.size() != after.size()) {
        return before.width() * before.height();
    }
    int changed = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const QRgb a = before.pixel(x, y);
            const QRgb b = after.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > tolerance ||
                std::abs(qGreen(a) - qGreen(b)) > tolerance ||
                std::abs(qBlue(a) - qBlue(b)) > tolerance) {
                ++changed;
            }
        }
    }
    return changed;
}

} // namespace vorrata::test
