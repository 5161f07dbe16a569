#pragma once

#include "ui/kit/NeonMenuEntry.h"

#include <QJSValue>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

class QQuickItem;
class QQuickWindow;
class QWindow;

namespace vorrata {

/**
 * The window's one context menu: the entries to show, where the panel's top-left corner goes
 * (window coordinates, origin top left) and whether it is open. Any view opens it with
 * present(); the host draws it and closes it. Assigning the entries always notifies; the
 * anchor and the open state notify only when they change. While the menu is open and a host
 * draws it (isDrawn), Escape pressed in that window closes it and goes no further; otherwise
 * the model does not see keys at all, so a menu nobody shows never takes a key. A menu opened
 * from the keys (a list's menu key) takes every key of its window while it is drawn, before the
 * window's shortcuts and the focused view see it, and moves its lit line by them (MenuKeys):
 * the list behind it hears nothing until it closes. Owned by its window (of()); main thread
 * only.
 */
class NeonContextMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("One per window: NeonContextMenu.model")
    /** The entries as the panel draws them: maps of kind ("action", "submenu",
     *  "separator"), title, enabled, height, and for submenus their entries and the offset
     *  of their panel from the parent panel's corner. */
    Q_PROPERTY(QVariantList items READ viewItems NOTIFY itemsChanged FINAL)
    Q_PROPERTY(QPointF anchor READ anchor WRITE setAnchor NOTIFY anchorChanged FINAL)
    Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY isPresentedChanged FINAL)
    /** Set by the host while the open menu's panel is on screen. */
    Q_PROPERTY(bool isDrawn READ isDrawn WRITE setDrawn NOTIFY isDrawnChanged FINAL)
    /** The open menu came from the keys, which drive it. */
    Q_PROPERTY(bool keysDrive READ keysDrive NOTIFY keysChanged FINAL)
    /** The line the keys light: indexes from the top panel down through the submenus they hold
     *  open; empty for none (and always for a menu the pointer opened). */
    Q_PROPERTY(QList<int> keyPath READ keyPath NOTIFY keysChanged FINAL)

public:
    /** What opened a menu: the keys drive the one they opened. */
    enum class OpenedBy { Pointer, Keys };

    explicit NeonContextMenuModel(QObject* parent = nullptr);
    ~NeonContextMenuModel() override;

    /** The window's model, made (and owned by the window) on first use. */
    [[nodiscard]] static NeonContextMenuModel* of(QQuickWindow* window);

    [[nodiscard]] const std::vector<NeonMenuEntry>& entries() const noexcept { return mEntries; }
    [[nodiscard]] QVariantList viewItems() const { return mViewItems; }
    /** Stores the entries and notifies, equal or not. */
    void setEntries(std::vector<NeonMenuEntry> entries);

    [[nodiscard]] QPointF anchor() const noexcept { return mAnchor; }
    void setAnchor(QPointF anchor);
    [[nodiscard]] bool isPresented() const noexcept { return mPresented; }
    void setPresented(bool presented);
    [[nodiscard]] bool isDrawn() const noexcept { return mDrawn; }
    void setDrawn(bool drawn);

    [[nodiscard]] bool keysDrive() const noexcept { return mKeysDrive; }
    [[nodiscard]] QList<int> keyPath() const { return mKeyPath; }

    /**
     * Opens the menu with `entries` at `anchor`, replacing an open one in place; an empty
     * list does nothing at all. Opened by the keys, its first line that can be chosen is lit.
     */
    void present(std::vector<NeonMenuEntry> entries, QPointF anchor,
                 OpenedBy openedBy = OpenedBy::Pointer);
    /**
     * present() for entries written in QML: an array of objects, each { separator: true },
     * { title, submenu: [...] } or { title, enabled (default true), action: function }.
     */
    Q_INVOKABLE void present(const QJSValue& entries, QPointF anchor);
    /**
     * Opens the menu of `source`'s window at `position` (in `source`'s coordinates) with the
     * entries `makeEntries` gives, asked for only once the item is in a window; no window or
     * no entries does nothing.
     */
    static void presentFrom(QQuickItem* source, QPointF position,
                            const std::function<std::vector<NeonMenuEntry>()>& makeEntries,
                            OpenedBy openedBy = OpenedBy::Pointer);

    /** Closes the menu; the entries and anchor keep their values. */
    Q_INVOKABLE void close();

    /**
     * A key (Qt's code) pressed while the keys drive the open menu: the arrows move the lit
     * line, Return, Enter and Space choose it, Escape closes (MenuKeys). True when the key
     * is one of these; every other key does nothing, and all are the menu's.
     */
    Q_INVOKABLE bool pressKey(int key);
    /** The pointer came onto the row at `path` of a menu the keys drive: it is lit, so the
     *  next key goes on from there. Ignored for a row that cannot be lit, for a pointer menu,
     *  and while the pointer rests where it was when the keys opened the menu (a panel that
     *  opens under it is entered without a move). */
    Q_INVOKABLE void pointAt(const QList<int>& path);
    /** A click on the submenu row at `path` of a menu the keys drive: it opens on its first
     *  line, as Right does. */
    Q_INVOKABLE void openSubmenuAt(const QList<int>& path);
    /** The row of the panel at `panel` (its submenu path) that `keys` (keyPath) lights, or -1. */
    Q_INVOKABLE static int keyRowAt(const QList<int>& panel, const QList<int>& keys);
    /** The row of the panel at `panel` whose submenu `keys` (keyPath) holds open, or -1. */
    Q_INVOKABLE static int keyOpenRowAt(const QList<int>& panel, const QList<int>& keys);

    /**
     * A click on the row at `path` (indexes from the top panel down through submenus): an
     * enabled action runs its handler, then the menu closes. A handler's exception or script
     * error is caught here and logged. Anything else at the path is ignored.
     */
    Q_INVOKABLE void activate(const QList<int>& path);

    /**
     * Where the top panel of `panel` size goes in a host of `container` size, `anchor` being
     * the anchor in the host's coordinates (the host need not start at the window's corner).
     */
    Q_INVOKABLE QPointF panelOrigin(QPointF anchor, QSizeF panel, QSizeF container) const;

    /**
     * Where a submenu panel of `submenu` size goes (MenuPlacement::submenuPlace): `parent` is
     * its parent panel's corner in a host of `container` size, `row` the row's submenuOffset.
     * Gives a map of x and y (from the parent's corner) and opensLeft.
     */
    Q_INVOKABLE QVariantMap submenuPlace(QPointF parent, QPointF row, QSizeF submenu,
                                         QSizeF container, bool preferLeft) const;

    /** The entries of a QML array, as present() reads them. */
    [[nodiscard]] static std::vector<NeonMenuEntry> entriesFromScript(const QJSValue& array);

signals:
    void itemsChanged();
    void anchorChanged();
    void isPresentedChanged();
    void isDrawnChanged();
    void keysChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateKeyWatch();
    void setKeys(bool drive, QList<int> path);
    bool takesKeyEvent(QObject* watched, QEvent* event);

    std::vector<NeonMenuEntry> mEntries;
    QVariantList mViewItems;
    QPointF mAnchor;
    bool mPresented = false;
    bool mDrawn = false;
    bool mKeysDrive = false;
    QList<int> mKeyPath;
    std::optional<QPoint> mPointerAtOpen; // where the pointer rested when the keys opened it
    // While open and drawn: the window whose Escape (a pointer menu: this is the window's event
    // filter) or every key (a menu of the keys: the application's, so that it sees them before
    // the window's own key watchers and shortcuts) this takes.
    QPointer<QWindow> mWatchedWindow;
    bool mWatchingApplication = false;
};

/** What `NeonContextMenu.model` gives a QML item: its window's model, once it has a window. */
class NeonContextMenuAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(vorrata::NeonContextMenuModel* model READ model NOTIFY modelChanged FINAL)

public:
    explicit NeonContextMenuAttached(QObject* attachee);

    [[nodiscard]] NeonContextMenuModel* model() const;

signals:
    void modelChanged();

private:
    void follow(QQuickWindow* window);

    QPointer<NeonContextMenuModel> mModel;
};

/** Only for its attached property: `NeonContextMenu.model` from any item. */
class NeonContextMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Attached only")
    QML_ATTACHED(NeonContextMenuAttached)

public:
    static NeonContextMenuAttached* qmlAttachedProperties(QObject* object);
};

} // namespace vorrata
