#pragma once

#include "ui/kit/NeonMenuEntry.h"

#include <QJSValue>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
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
 * the model does not see keys at all, so a menu nobody shows never takes a key. Owned by its
 * window (of()); main thread only.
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

public:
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

    /**
     * Opens the menu with `entries` at `anchor`, replacing an open one in place; an empty
     * list does nothing at all.
     */
    void present(std::vector<NeonMenuEntry> entries, QPointF anchor);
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
                            const std::function<std::vector<NeonMenuEntry>()>& makeEntries);

    /** Closes the menu; the entries and anchor keep their values. */
    Q_INVOKABLE void close();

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateEscapeWatch();

    std::vector<NeonMenuEntry> mEntries;
    QVariantList mViewItems;
    QPointF mAnchor;
    bool mPresented = false;
    bool mDrawn = false;
    QPointer<QWindow> mWatchedWindow; // has this as its event filter while open (a QQuickWindow)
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
