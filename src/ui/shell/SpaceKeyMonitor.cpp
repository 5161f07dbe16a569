#include "ui/shell/SpaceKeyMonitor.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QWindow>

#include <utility>

namespace vorrata {

namespace {

// A focused text field or editor answers that it takes input-method text; typing a space there
// must reach it.
bool textInputHasFocus() {
    QObject* focus = QGuiApplication::focusObject();
    if (focus == nullptr) {
        return false;
    }
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}

} // namespace

SpaceKeyMonitor::SpaceKeyMonitor(Toggle toggle, QObject* parent)
    : QObject(parent), mToggle(std::move(toggle)) {}

void SpaceKeyMonitor::install() {
    if (mInstalled || QCoreApplication::instance() == nullptr) {
        return;
    }
    QCoreApplication::instance()->installEventFilter(this);
    mInstalled = true;
}

bool SpaceKeyMonitor::isPlainSpace(const QKeyEvent& event) {
    constexpr Qt::KeyboardModifiers kAny = Qt::ShiftModifier | Qt::ControlModifier |
                                           Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier |
                                           Qt::GroupSwitchModifier;
    return event.type() == QEvent::KeyPress && event.key() == Qt::Key_Space &&
           !event.isAutoRepeat() && (event.modifiers() & kAny) == 0;
}

bool SpaceKeyMonitor::handle(const QKeyEvent& event) {
    if (!isPlainSpace(event) || textInputHasFocus() || !mToggle) {
        return false;
    }
    return mToggle();
}

bool SpaceKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    // A key press is offered to the window first and then to each item on its way; only the
    // window's copy is looked at, so one press toggles once.
    if (event->type() == QEvent::KeyPress && qobject_cast<QWindow*>(watched) != nullptr) {
        return handle(static_cast<const QKeyEvent&>(*event));
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorrata
