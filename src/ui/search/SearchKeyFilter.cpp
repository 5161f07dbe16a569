#include "ui/search/SearchKeyFilter.h"

#include "ui/search/SearchKeyRouter.h"

#include <QKeyEvent>
#include <QWindow>

namespace vorrata {

SearchKeyFilter::SearchKeyFilter(Handler handler, std::function<bool()> yields, QObject* parent)
    : QObject(parent), mHandler(std::move(handler)), mYields(std::move(yields)) {}

bool SearchKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) {
        return false;
    }
    // A key press reaches the window first and then each item on its way to the focus: act
    // once, at the window. The shortcut check goes straight to the focus object.
    if (type == QEvent::KeyPress && qobject_cast<QWindow*>(watched) == nullptr) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (!SearchKeyRouter::usesKey(key->key()) || (mYields && mYields())) {
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // Claimed here so that no shortcut takes the key before its key press comes.
        event->accept();
        return true;
    }
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    if (mHandler) {
        mHandler(key->key(), modifiers.testFlag(Qt::ShiftModifier),
                 modifiers.testFlag(Qt::ControlModifier));
    }
    return true;
}

} // namespace vorrata
