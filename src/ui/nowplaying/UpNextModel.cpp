#include "ui/nowplaying/UpNextModel.h"

#include "playback/Player.h"
#include "ui/nowplaying/NowPlayingRules.h"
#include "ui/kit/Repoint.h"

namespace vorrata {

UpNextModel::UpNextModel(QObject* parent) : QAbstractListModel(parent) {}

Player* UpNextModel::player() const {
    return mPlayer.data();
}

void UpNextModel::setPlayer(Player* player) {
    if (!repoint(mPlayer, player, this)) {
        return;
    }
    if (mPlayer) {
        connect(mPlayer, &Player::queueChanged, this, &UpNextModel::rebuild);
        connect(mPlayer, &Player::currentIndexChanged, this, &UpNextModel::rebuild);
        // A shuffle toggle reorders the queue; its own signal covers a reorder that keeps
        // every other field.
        connect(mPlayer, &Player::shuffleEnabledChanged, this, &UpNextModel::rebuild);
    }
    rebuild();
    emit playerChanged();
}

void UpNextModel::rebuild() {
    beginResetModel();
    if (mPlayer) {
        const auto range =
            NowPlayingRules::upcomingRange(mPlayer->queue().size(), mPlayer->currentIndex());
        mFirst = range.first;
        mEnd = range.end;
    } else {
        mFirst = mEnd = 0;
    }
    endResetModel();
}

int UpNextModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(mEnd - mFirst);
}

QVariant UpNextModel::data(const QModelIndex& index, int role) const {
    if (!mPlayer || !checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    const size_t position = mFirst + static_cast<size_t>(index.row());
    if (position >= mPlayer->queue().size()) {
        return {};
    }
    const Track& track = mPlayer->queue()[position];
    switch (role) {
    case NumberRole:
        return index.row() + 1;
    case TitleRole:
        return QString::fromStdString(track.title);
    case ArtistNameRole:
        return QString::fromStdString(track.artistName);
    case ArtPathRole:
        return track.albumArtPath ? QString::fromStdString(*track.albumArtPath) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> UpNextModel::roleNames() const {
    return {{NumberRole, "number"},
            {TitleRole, "title"},
            {ArtistNameRole, "artistName"},
            {ArtPathRole, "artPath"}};
}

} // namespace vorrata
