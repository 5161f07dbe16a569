#pragma once

#include "playback/Player.h"
#include "ui/kit/NeonMenuEntry.h"
#include "ui/kit/RowSelection.h"

#include <QAbstractListModel>
#include <QPointF>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QQuickItem;

namespace vorrata {

class NowPlayingActions;
class Player;

/**
 * The tracks that play after the current one, in play order: at most 19, numbered from 1,
 * never wrapping to the start of the queue. Rebuilt whenever the player's queue or current
 * index changes. The rows take the song lists' clicks and keys (RowClick, RowKeys): a
 * selection, Return or a double click plays the row's song where it stands in the queue, and
 * the menu key opens the row's song menu (the now-playing menu, for that song). Rows are known
 * by their place in the queue, so a selection stays on its songs while the player moves on
 * and is dropped when the queue itself changes. Main thread only.
 */
class UpNextModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged FINAL)
    /** Gives the rows' menu its entries; without it the menu key opens none. */
    Q_PROPERTY(NowPlayingActions* actions READ actions WRITE setActions NOTIFY actionsChanged FINAL)
    /** The row the keys move from (the last clicked or moved to); -1 for none. */
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentRowChanged FINAL)

public:
    enum Role {
        NumberRole = Qt::UserRole + 1,
        TitleRole,
        ArtistNameRole,
        ArtPathRole,
        SelectedRole
    };
    Q_ENUM(Role)

    explicit UpNextModel(QObject* parent = nullptr);

    [[nodiscard]] Player* player() const;
    void setPlayer(Player* player);
    [[nodiscard]] NowPlayingActions* actions() const;
    void setActions(NowPlayingActions* actions);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    /** A row's click as the view classifies it (BrowseRules.Click); a double click plays it. */
    Q_INVOKABLE void clickRow(int kind, int row);
    /**
     * A key pressed on the list, `pageRows` rows showing (RowKeys): true when it is one of the
     * list's keys, which then goes no further. Return plays the current row's song and the
     * menu key asks for its menu through menuRequested.
     */
    Q_INVOKABLE bool pressKey(int key, int modifiers, int pageRows);
    /** Opens the row's menu at `position` of `source`; one opened by the keys is driven by them. */
    Q_INVOKABLE void openMenu(int row, QQuickItem* source, QPointF position, bool byKeys = false);
    /** The row's menu entries; none for a row that is not listed or without actions. */
    [[nodiscard]] std::vector<NeonMenuEntry> menuFor(int row);
    /** The row the keys move from, while it is listed; -1 for none. */
    [[nodiscard]] int currentRow() const;

signals:
    void playerChanged();
    void actionsChanged();
    void currentRowChanged();
    /** The menu key: the view opens the row's menu (openMenu) where the row is drawn. */
    void menuRequested(int row);

private:
    void rebuild();
    void forgetRows();
    /** The listed rows' identities: their places in the queue, as text. */
    [[nodiscard]] std::vector<std::string> rowIds() const;
    [[nodiscard]] std::optional<int> rowOf(std::optional<int64_t> position) const;
    /** Stores the row cursor back as places in the queue and redraws what changed. */
    void keepCursor(std::optional<int> anchor, std::optional<int> current);

    QPointer<Player> mPlayer;
    QPointer<NowPlayingActions> mActions;
    size_t mFirst = 0;
    size_t mEnd = 0;
    RowSelection mSelection;         // places in the queue
    std::optional<int64_t> mAnchor;  // a place in the queue
    std::optional<int64_t> mCurrent; // a place in the queue
};

} // namespace vorrata
