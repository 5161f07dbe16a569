/*
 * Holds the state of a window's context menu and turns pointer, key and script calls into changes
 * of it. present() stores the entries, anchor and lit path before it marks the menu open. Keys
 * arrive through an event filter, on the window or on the whole application, and go by pressKey()
 * to MenuKeys, whose answer becomes a new path, a chosen action or a close. Whether and where the
 * filter sits depends on three flags (open, drawn, driven by keys), so updateKeyWatch() has to run
 * after one of them changes.
 */
#include "ui/kit/NeonContextMenuModel.h"

#include "base/Log.h"
#include "ui/kit/MenuKeys.h"
#include "ui/kit/MenuPlacement.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <exception>
#include <optional>
#include <span>
#include <utility>

namespace vorrata {

namespace {

constexpr auto kComponent = "NeonContextMenuModel";

QString kindName(MenuEntryKind kind) {
    switch (kind) {
    case MenuEntryKind::Action:
        return QStringLiteral("action");
    case MenuEntryKind::Submenu:
        return QStringLiteral("submenu");
    case MenuEntryKind::Separator:
        return QStringLiteral("separator");
    }
    return {};
}

QVariantList viewItemsOf(const std::vector<NeonMenuEntry>& entries) {
    // submenuOffset() adds up the kinds of the entries above a row, so all kinds are gathered
    // before the first item is built.
    std::vector<MenuEntryKind> kinds;
    kinds.reserve(entries.size());
    for (const auto& entry : entries) {
        kinds.push_back(entry.kind());
    }
    QVariantList items;
    for (size_t i = 0; i < entries.size(); ++i) {
        const NeonMenuEntry& entry = entries[i];
        QVariantMap item{{"kind", kindName(entry.kind())},
                         {"title", entry.title()},
                         {"enabled", entry.isEnabled()},
                         {"height", MenuMetrics::entryHeight(entry.kind())}};
        if (entry.kind() == MenuEntryKind::Submenu) {
            // For a submenu below one action and one separator, y is 6 + 28 + 9 = 43.
            const KitPoint offset = MenuMetrics::submenuOffset(kinds, i);
            item.insert("entries", viewItemsOf(entry.entries()));
            item.insert("submenuOffset", QPointF(offset.x, offset.y));
        }
        items.push_back(item);
    }
    return items;
}

// Walks down one level per index. An empty path or an index out of range gives null. The kinds
// passed on the way are not checked, so the caller tests the entry it gets. The pointer leads into
// `entries` and is good only until they are replaced.
const NeonMenuEntry* entryAt(const std::vector<NeonMenuEntry>& entries, const QList<int>& path) {
    const std::vector<NeonMenuEntry>* level = &entries;
    const NeonMenuEntry* entry = nullptr;
    for (const int index : path) {
        if (index < 0 || static_cast<size_t>(index) >= level->size()) {
            return nullptr;
        }
        entry = &(*level)[static_cast<size_t>(index)];
        level = &entry->entries();
    }
    return entry;
}

// Copies the tree line for line, separators included, so a path that MenuKeys gives back leads to
// the same entry in mEntries.
std::vector<MenuKeys::Line> keyLinesOf(const std::vector<NeonMenuEntry>& entries) {
    std::vector<MenuKeys::Line> lines;
    lines.reserve(entries.size());
    for (const NeonMenuEntry& entry : entries) {
        lines.push_back({entry.kind(), entry.isEnabled(), keyLinesOf(entry.entries())});
    }
    return lines;
}

// The span borrows the list's storage: the list must outlive it and stay unchanged meanwhile.
std::span<const int> spanOf(const QList<int>& path) {
    return {path.constData(), static_cast<size_t>(path.size())};
}

QList<int> listOf(const std::vector<int>& path) {
    return {path.begin(), path.end()};
}

std::optional<MenuKeys::Key> menuKeyOf(int key) {
    switch (key) {
    case Qt::Key_Up:
        return MenuKeys::Key::Up;
    case Qt::Key_Down:
        return MenuKeys::Key::Down;
    case Qt::Key_Left:
        return MenuKeys::Key::Left;
    case Qt::Key_Right:
        return MenuKeys::Key::Right;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return MenuKeys::Key::Choose;
    case Qt::Key_Escape:
        return MenuKeys::Key::Close;
    default:
        return std::nullopt;
    }
}

} // namespace

NeonContextMenuModel::NeonContextMenuModel(QObject* parent) : QObject(parent) {}

NeonContextMenuModel::~NeonContextMenuModel() {
    // With the open flag cleared, updateKeyWatch() takes the filter off and puts none back. The
    // flag is set directly, so no signal goes out during destruction.
    mPresented = false;
    updateKeyWatch();
}

NeonContextMenuModel* NeonContextMenuModel::of(QQuickWindow* window) {
    if (!window) {
        return nullptr;
    }
    // The model made below is a direct child of the window, so the next call finds it here and the
    // window keeps a single one.
    if (auto* model =
            window->findChild<NeonContextMenuModel*>(QString(), Qt::FindDirectChildrenOnly)) {
        return model;
    }
    return new NeonContextMenuModel(window);
}

void NeonContextMenuModel::setEntries(std::vector<NeonMenuEntry> entries) {
    mEntries = std::move(entries);
    // Rebuilt before the signal, so a listener reads items that match the new entries.
    mViewItems = viewItemsOf(mEntries);
    emit itemsChanged();
}

void NeonContextMenuModel::setAnchor(QPointF anchor) {
    if (anchor == mAnchor) {
        return;
    }
    mAnchor = anchor;
    emit anchorChanged();
}

void NeonContextMenuModel::setPresented(bool presented) {
    if (presented == mPresented) {
        return;
    }
    mPresented = presented;
    if (!presented) {
        // Cleared before isPresentedChanged goes out, so its listeners already see keysDrive false
        // and an empty path.
        setKeys(false, {});
    }
    updateKeyWatch();
    emit isPresentedChanged();
}

void NeonContextMenuModel::setDrawn(bool drawn) {
    if (drawn == mDrawn) {
        return;
    }
    mDrawn = drawn;
    // The filter needs the menu both open and drawn, and either may come first, so both setters
    // end in this call.
    updateKeyWatch();
    emit isDrawnChanged();
}

void NeonContextMenuModel::setKeys(bool drive, QList<int> path) {
    if (drive == mKeysDrive && path == mKeyPath) {
        return;
    }
    mKeysDrive = drive;
    mKeyPath = std::move(path);
    emit keysChanged();
}

void NeonContextMenuModel::present(std::vector<NeonMenuEntry> entries, QPointF anchor,
                                   OpenedBy openedBy) {
    if (entries.empty()) {
        return;
    }
    setEntries(std::move(entries));
    setAnchor(anchor);
    const bool keys = openedBy == OpenedBy::Keys;
    // Reads mEntries, so the new entries must be stored by now. When no line can be lit the path
    // stays empty but the keys still drive the menu.
    setKeys(keys, keys ? listOf(MenuKeys::start(keyLinesOf(mEntries))) : QList<int>{});
    mPointerAtOpen = keys ? std::optional<QPoint>(QCursor::pos()) : std::nullopt;
    // Returns early when a menu is already open, without renewing the watch.
    setPresented(true);
    // A menu replaced in place may be driven otherwise than the one it replaced.
    updateKeyWatch();
}

void NeonContextMenuModel::present(const QJSValue& entries, QPointF anchor) {
    present(entriesFromScript(entries), anchor);
}

void NeonContextMenuModel::presentFrom(
    QQuickItem* source, QPointF position,
    const std::function<std::vector<NeonMenuEntry>()>& makeEntries, OpenedBy openedBy) {
    if (source == nullptr || source->window() == nullptr) {
        return;
    }
    std::vector<NeonMenuEntry> entries = makeEntries();
    // The window is read again after makeEntries() has run: if that took the item out of its
    // window, of() gives null and nothing opens.
    NeonContextMenuModel* menu = of(source->window());
    if (entries.empty() || menu == nullptr) {
        return;
    }
    menu->present(std::move(entries), source->mapToScene(position), openedBy);
}

void NeonContextMenuModel::close() {
    setPresented(false);
}

bool NeonContextMenuModel::pressKey(int key) {
    const std::optional<MenuKeys::Key> menuKey = menuKeyOf(key);
    if (!mPresented || !mKeysDrive || !menuKey) {
        return false;
    }
    const MenuKeys::Step step = MenuKeys::apply(*menuKey, keyLinesOf(mEntries), spanOf(mKeyPath));
    switch (step.outcome) {
    case MenuKeys::Outcome::Stay:
        break;
    case MenuKeys::Outcome::Moved:
        setKeys(true, listOf(step.path));
        break;
    case MenuKeys::Outcome::Choose:
        // The path is passed as a new list rather than as mKeyPath, which closing the menu
        // empties.
        activate(listOf(step.path));
        break;
    case MenuKeys::Outcome::Close:
        close();
        break;
    }
    return true;
}

void NeonContextMenuModel::pointAt(const QList<int>& path) {
    if (!mPresented || !mKeysDrive) {
        return;
    }
    if (mPointerAtOpen) {
        if (QCursor::pos() == *mPointerAtOpen) {
            return;
        }
        // The first real move ends this check until the next present(), so a pointer that later
        // returns to the same spot lights rows as usual.
        mPointerAtOpen.reset();
    }
    if (MenuKeys::lightable(keyLinesOf(mEntries), spanOf(path))) {
        setKeys(true, path);
    }
}

void NeonContextMenuModel::openSubmenuAt(const QList<int>& path) {
    if (!mPresented || !mKeysDrive) {
        return;
    }
    const MenuKeys::Step step =
        MenuKeys::apply(MenuKeys::Key::Right, keyLinesOf(mEntries), spanOf(path));
    // Right gives Moved only for a submenu with a line to light. For an action, or a path that
    // cannot be lit, nothing changes.
    if (step.outcome == MenuKeys::Outcome::Moved) {
        setKeys(true, listOf(step.path));
    }
}

int NeonContextMenuModel::keyRowAt(const QList<int>& panel, const QList<int>& keys) {
    return MenuKeys::litRow(spanOf(panel), spanOf(keys));
}

int NeonContextMenuModel::keyOpenRowAt(const QList<int>& panel, const QList<int>& keys) {
    return MenuKeys::openRow(spanOf(panel), spanOf(keys));
}

void NeonContextMenuModel::activate(const QList<int>& path) {
    const NeonMenuEntry* entry = entryAt(mEntries, path);
    // The path comes from outside and entryAt() does not look at kinds, so submenus, separators
    // and dimmed actions are turned away here, and the menu stays open.
    if (!entry || entry->kind() != MenuEntryKind::Action || !entry->isEnabled()) {
        return;
    }
    // A copy: the handler may present another menu, which replaces the entries it lives in.
    const NeonMenuEntry::Handler handler = entry->handler();
    // Copied for the same reason: the log lines below need it after the handler has run.
    const QString title = entry->title();
    try {
        if (handler) {
            handler();
        }
    } catch (const std::exception& error) {
        log(kComponent, "\"" + title.toStdString() + "\" failed: " + error.what());
    } catch (...) {
        log(kComponent, "\"" + title.toStdString() + "\" failed");
    }
    close();
}

QPointF NeonContextMenuModel::panelOrigin(QPointF anchor, QSizeF panel, QSizeF container) const {
    const KitPoint origin =
        MenuPlacement::panelOrigin({anchor.x(), anchor.y()}, {panel.width(), panel.height()},
                                   {container.width(), container.height()});
    return {origin.x, origin.y};
}

QVariantMap NeonContextMenuModel::submenuPlace(QPointF parent, QPointF row, QSizeF submenu,
                                               QSizeF container, bool preferLeft) const {
    // The parent is taken to be panelWidth wide, so a row offset of 224 gives an overlap of 230 -
    // 224 = 6 points on either side.
    const MenuPlacement::SubmenuPlace place = MenuPlacement::submenuPlace(
        {parent.x(), parent.y()}, MenuMetrics::panelWidth, {row.x(), row.y()},
        {submenu.width(), submenu.height()}, {container.width(), container.height()}, preferLeft);
    return {{QStringLiteral("x"), place.offset.x},
            {QStringLiteral("y"), place.offset.y},
            {QStringLiteral("opensLeft"), place.opensLeft}};
}

std::vector<NeonMenuEntry> NeonContextMenuModel::entriesFromScript(const QJSValue& array) {
    std::vector<NeonMenuEntry> entries;
    // A value with no length, such as undefined, gives 0 and so an empty list.
    const int length = array.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < length; ++i) {
        const QJSValue object = array.property(static_cast<quint32>(i));
        const QString title = object.property(QStringLiteral("title")).toString();
        // The first match decides: `separator` wins over `submenu`, and an object with neither
        // becomes an action. `enabled` is read for actions only.
        if (object.property(QStringLiteral("separator")).toBool()) {
            entries.push_back(NeonMenuEntry::separator());
        } else if (object.hasProperty(QStringLiteral("submenu"))) {
            entries.push_back(NeonMenuEntry::submenu(
                title, entriesFromScript(object.property(QStringLiteral("submenu")))));
        } else {
            const QJSValue enabled = object.property(QStringLiteral("enabled"));
            const QJSValue action = object.property(QStringLiteral("action"));
            // A missing `enabled` is undefined and counts as true, while false, 0 or null dims the
            // action. The handler holds its own copies of the function and title, so it works
            // after the script's array is gone.
            entries.push_back(NeonMenuEntry::action(
                title, enabled.isUndefined() || enabled.toBool(), [action, title]() mutable {
                    if (!action.isCallable()) {
                        return;
                    }
                    const QJSValue result = action.call();
                    // An error thrown in the script comes back as a value, not as a C++ exception,
                    // so the catch blocks in activate() would not see it.
                    if (result.isError()) {
                        log(kComponent, "\"" + title.toStdString() +
                                            "\" failed: " + result.toString().toStdString());
                    }
                }));
        }
    }
    return entries;
}

bool NeonContextMenuModel::eventFilter(QObject* watched, QEvent* event) {
    // A window also sends events while it is being destroyed: the type is looked at first.
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease &&
         type != QEvent::ShortcutOverride) ||
        !mPresented || !mDrawn || mWatchedWindow.isNull()) {
        return QObject::eventFilter(watched, event);
    }
    // A menu of the keys also takes releases and shortcut checks. A pointer menu takes only the
    // press of Escape, and other keys go on to the view.
    if (mKeysDrive) {
        return takesKeyEvent(watched, event);
    }
    if (type == QEvent::KeyPress && watched == mWatchedWindow &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return true; // the focused view never sees it
    }
    return QObject::eventFilter(watched, event);
}

bool NeonContextMenuModel::takesKeyEvent(QObject* watched, QEvent* event) {
    // A key comes to the window first and then to the focused item; the check for a shortcut
    // may go to the item alone. Any of them in this window is the menu's.
    const auto* item = qobject_cast<QQuickItem*>(watched);
    // The application's filter sees the events of every object, so keys meant for another window
    // are let through here.
    if (watched != mWatchedWindow && (item == nullptr || item->window() != mWatchedWindow)) {
        return false;
    }
    // Only the window's copy of a press acts, so one press cannot move the lit line twice. The
    // answer of pressKey() is not used: a key that means nothing to the menu is swallowed too.
    if (event->type() == QEvent::KeyPress && watched == mWatchedWindow) {
        // May close the menu, which stops this watch: nothing of this is used after it.
        pressKey(static_cast<QKeyEvent*>(event)->key());
    }
    // An accepted shortcut check keeps the window's shortcuts from firing; the press that
    // follows comes here again.
    event->accept();
    return true;
}

void NeonContextMenuModel::updateKeyWatch() {
    // Where the filter sits is read from mWatchingApplication, not from mKeysDrive, which may have
    // changed since it was installed. The old filter comes off before a new one goes on, so the
    // model never watches in both places.
    if (mWatchingApplication) {
        if (QCoreApplication* application = QCoreApplication::instance()) {
            application->removeEventFilter(this);
        }
    } else if (mWatchedWindow) {
        mWatchedWindow->removeEventFilter(this);
    }
    mWatchedWindow.clear();
    mWatchingApplication = false;
    if (!mPresented || !mDrawn) {
        return;
    }
    mWatchedWindow = qobject_cast<QQuickWindow*>(parent());
    // A model whose parent is not a QQuickWindow has nothing to watch, so it takes no keys.
    if (mWatchedWindow.isNull()) {
        return;
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (mKeysDrive && application != nullptr) {
        // Installed last, the application's filter sees a key before the ones installed before
        // it (the Space bar's play and pause, the quit key): the menu's keys reach nothing else.
        application->installEventFilter(this);
        mWatchingApplication = true;
    } else {
        mWatchedWindow->installEventFilter(this);
    }
}

NeonContextMenuAttached::NeonContextMenuAttached(QObject* attachee) : QObject(attachee) {
    if (auto* item = qobject_cast<QQuickItem*>(attachee)) {
        // An item may enter a window only later, or change windows, so the signal is followed. The
        // call after it covers a window the item already has.
        connect(item, &QQuickItem::windowChanged, this, &NeonContextMenuAttached::follow);
        follow(item->window());
    } else if (auto* window = qobject_cast<QQuickWindow*>(attachee)) {
        follow(window);
    }
}

NeonContextMenuModel* NeonContextMenuAttached::model() const {
    return mModel;
}

void NeonContextMenuAttached::follow(QQuickWindow* window) {
    // Without a window of() gives null, so an item that leaves its window drops the model and
    // notifies.
    NeonContextMenuModel* model = NeonContextMenuModel::of(window);
    if (model == mModel) {
        return;
    }
    mModel = model;
    emit modelChanged();
}

NeonContextMenuAttached* NeonContextMenu::qmlAttachedProperties(QObject* object) {
    // The attached object is a child of `object` and is deleted with it.
    return new NeonContextMenuAttached(object);
}

} // namespace vorrata
