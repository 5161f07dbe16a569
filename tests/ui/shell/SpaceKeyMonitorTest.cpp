/*
 * Sends key events at a SpaceKeyMonitor to pin down which of them count as a plain space and what
 * becomes of one that does. The first test asks the static predicate directly. The second installs
 * a monitor and sends presses to a real window, where a filter counts those that the monitor let
 * through.
 */
#include "ui/shell/SpaceKeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include <vector>

namespace vorrata {
namespace {

TEST(SpaceKeyMonitor, OnlyASpaceWithoutModifiersOrRepeatQualifies) {
    struct Case {
        const char* name;
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        bool plain;
    };
    // Each row after the first differs from it in one field, so a failure names the condition that
    // was lost.
    const std::vector<Case> cases{
        {"space", QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, false, true},
        {"held", QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, true, false},
        {"release", QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, false, false},
        {"shift", QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier, false, false},
        {"ctrl", QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, false, false},
        {"alt", QEvent::KeyPress, Qt::Key_Space, Qt::AltModifier, false, false},
        {"meta", QEvent::KeyPress, Qt::Key_Space, Qt::MetaModifier, false, false},
        {"keypad", QEvent::KeyPress, Qt::Key_Space, Qt::KeypadModifier, false, false},
        {"other key", QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The text is a space even for Key_A, so the answer has to come from the key code.
        const QKeyEvent event(c.type, c.key, c.modifiers, QStringLiteral(" "), c.repeat);
        EXPECT_EQ(SpaceKeyMonitor::isPlainSpace(event), c.plain);
    }
}

TEST(SpaceKeyMonitor, ASpaceToggleGoesNoFurtherOnlyWhenThePlayerHadAQueue) {
    bool hasQueue = false;
    int toggles = 0;
    // The return value decides the press's fate: true consumes it. Captured by reference, hasQueue
    // can change between presses.
    SpaceKeyMonitor monitor([&] {
        ++toggles;
        return hasQueue;
    });
    monitor.install();
    monitor.install(); // once per process
    ASSERT_TRUE(monitor.isInstalled());

    QWindow window;
    int reachedWindow = 0;
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress) {
                ++*count;
            }
            return false;
        }
    } counter(&reachedWindow);
    window.installEventFilter(&counter);

    const auto press = [&](Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Space, modifiers, QStringLiteral(" "));
        QCoreApplication::sendEvent(&window, &event);
    };
    press(Qt::NoModifier); // empty queue: toggled, passed on
    hasQueue = true;
    press(Qt::NoModifier);    // consumed
    press(Qt::ShiftModifier); // not ours
    // Toggles and arrivals run 1 and 1, then 2 and 1, then 2 and 2.
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(reachedWindow, 2);
}

} // namespace
} // namespace vorrata
