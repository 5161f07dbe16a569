#pragma once

#include "playback/Player.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vorrata {

class Player;

/**
 * The tracks that play after the current one, in play order: at most 19, numbered from 1,
 * never wrapping to the start of the queue. Rebuilt whenever the player's queue or current
 * index changes. Main thread only.
 */
class UpNextModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged FINAL)

public:
    enum Role { NumberRole = Qt::UserRole + 1, TitleRole, ArtistNameRole, ArtPathRole };
    Q_ENUM(Role)

    explicit UpNextModel(QObject* parent = nullptr);

    [[nodiscard]] Player* player() const;
    void setPlayer(Player* player);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

signals:
    void playerChanged();

private:
    void rebuild();

    QPointer<Player> mPlayer;
    size_t mFirst = 0;
    size_t mEnd = 0;
};

} // namespace vorrata
