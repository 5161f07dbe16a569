#include "ui/kit/NeonContextMenuModel.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <QCursor>
#include <QJSEngine>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vorrata {
namespace {

std::vector<NeonMenuEntry> entries(int* runs = nullptr) {
    return {NeonMenuEntry::action("Play", true, [runs] { runs ? ++*runs : 0; }),
            NeonMenuEntry::separator(),
            NeonMenuEntry::action("Remove", false, [runs] { runs ? * runs += 100 : 0; }),
            NeonMenuEntry::submenu("Add to", {NeonMenuEntry::action("Mix", true, [runs] {
                                       runs ? * runs += 10 : 0;
                                   })})};
}

TEST(NeonContextMenuModel, NotifiesItemsAlwaysAndTheRestOnlyOnChange) {
    NeonContextMenuModel model;
    QSignalSpy items(&model, &NeonContextMenuModel::itemsChanged);
    QSignalSpy anchor(&model, &NeonContextMenuModel::anchorChanged);
    QSignalSpy presented(&model, &NeonContextMenuModel::isPresentedChanged);

    model.present(entries(), QPointF(40, 50));
    model.present(entries(), QPointF(40, 50));
    EXPECT_EQ(items.count(), 2);
    EXPECT_EQ(anchor.count(), 1);
    EXPECT_EQ(presented.count(), 1);

    model.present(std::vector<NeonMenuEntry>{}, QPointF(1, 1)); // nothing to show: nothing changes
    EXPECT_EQ(items.count(), 2);
    EXPECT_EQ(model.anchor(), QPointF(40, 50));
    EXPECT_TRUE(model.isPresented());

    model.close();
    model.close();
    EXPECT_EQ(presented.count(), 2);
    EXPECT_FALSE(model.isPresented());
    EXPECT_EQ(model.entries().size(), 4u); // kept for a closing panel
    EXPECT_EQ(model.anchor(), QPointF(40, 50));
}

TEST(NeonContextMenuModel, ViewItemsCarryKindsAndTheSubmenuOffset) {
    NeonContextMenuModel model;
    model.present(entries(), QPointF());
    const QVariantList items = model.viewItems();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].toMap()["kind"], "action");
    EXPECT_EQ(items[1].toMap()["kind"], "separator");
    EXPECT_EQ(items[2].toMap()["enabled"], false);
    const QVariantMap submenu = items[3].toMap();
    EXPECT_EQ(submenu["kind"], "submenu");
    // Below a row, a separator and a row: 6 + 28 + 9 + 28.
    EXPECT_EQ(submenu["submenuOffset"].toPointF(), QPointF(224, 71));
    EXPECT_EQ(submenu["entries"].toList().size(), 1);
}

TEST(NeonContextMenuModel, ActivateRunsEnabledActionsThenCloses) {
    static const struct {
        const char* name;
        QList<int> path;
        int runs;
        bool open;
    } rows[] = {
        {"action", {0}, 1, false},
        {"action in a submenu", {3, 0}, 10, false},
        {"disabled action", {2}, 0, true},
        {"separator", {1}, 0, true},
        {"submenu row", {3}, 0, true},
        {"past the end", {9}, 0, true},
        {"past the submenu's end", {3, 1}, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int runs = 0;
        NeonContextMenuModel model;
        model.present(entries(&runs), QPointF());
        model.activate(row.path);
        EXPECT_EQ(runs, row.runs);
        EXPECT_EQ(model.isPresented(), row.open);
    }
}

TEST(NeonContextMenuModel, AFailingHandlerIsLoggedAndTheMenuStillCloses) {
    NeonContextMenuModel model;
    LogCapture capture;
    model.present(
        {NeonMenuEntry::action("Boom", true, [] { throw std::runtime_error("disk full"); })},
        QPointF());
    model.activate({0});
    EXPECT_FALSE(model.isPresented());
    EXPECT_TRUE(capture.contains("[NeonContextMenuModel] \"Boom\" failed: disk full"));

    // A handler that opens another menu replaces the entries it came from.
    model.present(
        {NeonMenuEntry::action("Again", true, [&] { model.present(entries(), QPointF(5, 5)); })},
        QPointF());
    model.activate({0});
    EXPECT_EQ(model.entries().size(), 4u);
}

TEST(NeonContextMenuModel, ReadsEntriesWrittenInScript) {
    QJSEngine engine;
    LogCapture capture;
    const QJSValue list = engine.evaluate(R"(
        var ran = [];
        [ { title: "Play", action: function() { ran.push("play") } },
          { separator: true },
          { title: "Off", enabled: false, action: function() { ran.push("off") } },
          { title: "More", submenu: [ { title: "Bad", action: function() { throw new Error("nope") } } ] } ]
    )");
    NeonContextMenuModel model;
    model.present(list, QPointF(3, 4));
    ASSERT_EQ(model.entries().size(), 4u);
    EXPECT_EQ(model.entries()[1].kind(), MenuEntryKind::Separator);
    EXPECT_FALSE(model.entries()[2].isEnabled());
    EXPECT_EQ(model.entries()[3].entries()[0].title(), "Bad");
    model.activate({0});
    model.present(list, QPointF(3, 4));
    model.activate({3, 0});
    EXPECT_EQ(engine.evaluate("ran.join(',')").toString(), "play");
    EXPECT_TRUE(capture.contains("\"Bad\" failed: Error: nope"));
}

TEST(NeonContextMenuModel, EscapeIsTakenOnlyWhileOpenAndDrawn) {
    QQuickWindow window;
    NeonContextMenuModel* model = NeonContextMenuModel::of(&window);
    ASSERT_EQ(NeonContextMenuModel::of(&window), model); // one per window
    auto escapeTaken = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        press.setAccepted(false);
        QCoreApplication::sendEvent(&window, &press);
        return press.isAccepted();
    };
    // Open but drawn by nothing (a window without a host): the key is the window's.
    model->present(entries(), QPointF());
    EXPECT_FALSE(escapeTaken());
    EXPECT_TRUE(model->isPresented());

    model->setDrawn(true);
    EXPECT_TRUE(escapeTaken());
    EXPECT_FALSE(model->isPresented());
    EXPECT_FALSE(escapeTaken()); // no menu, no filter: the window's own handling

    // Drawn first, then opened (the host's panel follows the open state) ...
    model->present(entries(), QPointF());
    EXPECT_TRUE(escapeTaken());
    // ... and a host that goes away with the menu still open leaves the keys alone.
    model->present(entries(), QPointF());
    model->setDrawn(false);
    EXPECT_FALSE(escapeTaken());
}

// Counts the key presses that reach it, as the window's own key watchers (the Space bar's play
// and pause, installed on the application before any menu opens) would take them.
class KeyWatcher : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            ++presses;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A menu the keys open takes every key of its window, before the window's watchers and
// shortcuts, and moves its light by them; a menu the pointer opens takes only Escape.
TEST(NeonContextMenuModel, AMenuTheKeysOpenedTakesThemAndIsDrivenByThem) {
    QQuickWindow window;
    KeyWatcher watcher;
    QCoreApplication::instance()->installEventFilter(&watcher);
    NeonContextMenuModel* model = NeonContextMenuModel::of(&window);
    model->setDrawn(true);
    auto send = [&](QEvent::Type type, int key) {
        QKeyEvent event(type, key, Qt::NoModifier);
        event.setAccepted(false);
        QCoreApplication::sendEvent(&window, &event);
        return event.isAccepted();
    };
    int runs = 0;

    model->present(entries(&runs), QPointF(), NeonContextMenuModel::OpenedBy::Keys);
    EXPECT_TRUE(model->keysDrive());
    EXPECT_EQ(model->keyPath(), QList<int>{0}) << "the first entry is lit";
    const struct {
        int key;
        QList<int> lit;
    } presses[] = {
        {Qt::Key_Down, {3}}, // past the separator and the dimmed Remove
        {Qt::Key_Right, {3, 0}},
        {Qt::Key_Left, {3}},
        {Qt::Key_Space, {3, 0}}, // Space on a submenu opens it
        {Qt::Key_A, {3, 0}},     // no key of the menu's, and still not the window's
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.key);
        EXPECT_TRUE(send(QEvent::KeyPress, press.key));
        EXPECT_EQ(model->keyPath(), press.lit);
    }
    EXPECT_TRUE(send(QEvent::ShortcutOverride, Qt::Key_F)) << "no shortcut fires meanwhile";
    EXPECT_TRUE(send(QEvent::KeyRelease, Qt::Key_A));
    EXPECT_EQ(watcher.presses, 0) << "a key reached the window's own watchers";

    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Return));
    EXPECT_EQ(runs, 10) << "Return chose Mix";
    EXPECT_FALSE(model->isPresented());
    EXPECT_FALSE(model->keysDrive());
    EXPECT_TRUE(model->keyPath().isEmpty());
    EXPECT_FALSE(send(QEvent::KeyPress, Qt::Key_Down)) << "closed, the keys are the window's";
    EXPECT_GT(watcher.presses, 0);

    // The pointer lights a row of a menu the keys drive, and the keys go on from there; not
    // while it rests where it was when the menu opened (the panel came up under it).
    QCursor::setPos(QPoint(30, 30));
    model->present(entries(&runs), QPointF(), NeonContextMenuModel::OpenedBy::Keys);
    model->pointAt({3});
    EXPECT_EQ(model->keyPath(), QList<int>{0}) << "the pointer has not moved";
    QCursor::setPos(QPoint(40, 60));
    model->pointAt({2}); // dimmed: not lit
    EXPECT_EQ(model->keyPath(), QList<int>{0});
    model->pointAt({3});
    EXPECT_EQ(model->keyPath(), QList<int>{3});
    model->openSubmenuAt({3});
    EXPECT_EQ(model->keyPath(), (QList<int>{3, 0}));
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Escape));
    EXPECT_FALSE(model->isPresented());

    // Opened by the pointer, in place of a menu of the keys: nothing lit, only Escape taken.
    model->present(entries(&runs), QPointF(), NeonContextMenuModel::OpenedBy::Keys);
    model->present(entries(&runs), QPointF());
    EXPECT_FALSE(model->keysDrive());
    EXPECT_TRUE(model->keyPath().isEmpty());
    model->pointAt({3});
    EXPECT_TRUE(model->keyPath().isEmpty());
    EXPECT_FALSE(send(QEvent::KeyPress, Qt::Key_Down));
    EXPECT_FALSE(send(QEvent::KeyPress, Qt::Key_Return));
    EXPECT_EQ(runs, 10);
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Escape));
    EXPECT_FALSE(model->isPresented());
    QCoreApplication::instance()->removeEventFilter(&watcher);
}

} // namespace
} // namespace vorrata
