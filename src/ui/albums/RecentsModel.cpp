/*
 * Keeps three list models in step with a library model and tracks whether search is open. A
 * library signal runs the matching refresh function, which wraps the library's list as QVariants
 * and hands it to its shelf; shelvesChanged then tells QML to read hasLoaded and nothingPlayed
 * again. Without a library the refreshes empty the shelves.
 */
#include "ui/albums/RecentsModel.h"

#include "ui/library/LibraryValues.h"
#include "ui/library/LibraryModel.h"

namespace vorrata {
namespace {

template <typename Value, typename T> QVariantList valuesOf(const std::vector<T>& list) {
    QVariantList values;
    values.reserve(static_cast<qsizetype>(list.size()));
    for (const T& element : list) {
        values.append(QVariant::fromValue(Value(element)));
    }
    return values;
}

} // namespace

RecentShelfModel::RecentShelfModel(QByteArray roleName, QObject* parent)
    : QAbstractListModel(parent), mRoleName(std::move(roleName)) {}

void RecentShelfModel::setValues(QVariantList values) {
    // Returning on equal values spares attached views a reset, which would drop their delegates
    // and current item.
    if (values == mValues) {
        return;
    }
    // Compared before the move below replaces the old list.
    const bool countChanges = values.size() != mValues.size();
    beginResetModel();
    mValues = std::move(values);
    endResetModel();
    // Emitted after the reset has ended, so a handler reads the new count. Five values replaced by
    // five others reset the model without this signal.
    if (countChanges) {
        emit countChanged();
    }
}

int RecentShelfModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant RecentShelfModel::data(const QModelIndex& index, int role) const {
    // isValid() already rules out a negative row, so only the upper bound is tested.
    if (!index.isValid() || index.row() >= count() || role != Qt::UserRole) {
        return {};
    }
    return mValues.at(index.row());
}

QHash<int, QByteArray> RecentShelfModel::roleNames() const {
    return {{Qt::UserRole, mRoleName}};
}

RecentsModel::RecentsModel(QObject* parent)
    : QObject(parent), mAlbums(new RecentShelfModel("album", this)),
      mArtists(new RecentShelfModel("artist", this)),
      mPlaylists(new RecentShelfModel("playlist", this)) {}

LibraryModel* RecentsModel::library() const {
    return mLibrary.data();
}

void RecentsModel::setLibrary(LibraryModel* model) {
    if (model == mLibrary) {
        return;
    }
    // Without this, a replaced library that is still alive would go on triggering refreshes.
    for (const QMetaObject::Connection& connection : std::as_const(mConnections)) {
        disconnect(connection);
    }
    mConnections.clear();
    mLibrary = model;
    if (mLibrary) {
        // hasLoadedChanged is forwarded straight to shelvesChanged, the notify signal of both
        // hasLoaded and nothingPlayed; no shelf content depends on it.
        mConnections = {
            connect(mLibrary, &LibraryModel::recentAlbumsChanged, this,
                    &RecentsModel::refreshAlbums),
            connect(mLibrary, &LibraryModel::recentArtistsChanged, this,
                    &RecentsModel::refreshArtists),
            connect(mLibrary, &LibraryModel::playlistsByRecencyChanged, this,
                    &RecentsModel::refreshPlaylists),
            connect(mLibrary, &LibraryModel::hasLoadedChanged, this, &RecentsModel::shelvesChanged),
        };
    }
    // Runs for a null library too, and before libraryChanged, so its handlers find the shelves
    // already filled from the new library.
    refreshAlbums();
    refreshArtists();
    refreshPlaylists();
    emit libraryChanged();
}

bool RecentsModel::hasLoaded() const {
    return mLibrary && mLibrary->hasLoaded();
}

bool RecentsModel::nothingPlayed() const {
    // Until the library has loaded this is false, so empty shelves during loading don't count as
    // an empty history.
    return hasLoaded() && mAlbums->count() == 0 && mArtists->count() == 0 &&
           mPlaylists->count() == 0;
}

void RecentsModel::refreshAlbums() {
    mAlbums->setValues(mLibrary ? valuesOf<AlbumValue>(mLibrary->recentAlbums()) : QVariantList());
    emit shelvesChanged();
}

void RecentsModel::refreshArtists() {
    mArtists->setValues(mLibrary ? valuesOf<ArtistValue>(mLibrary->recentArtists())
                                 : QVariantList());
    emit shelvesChanged();
}

void RecentsModel::refreshPlaylists() {
    mPlaylists->setValues(mLibrary ? valuesOf<PlaylistValue>(mLibrary->playlistsByRecency())
                                   : QVariantList());
    emit shelvesChanged();
}

void RecentsModel::setSearching(bool searching) {
    if (searching == mSearching) {
        return;
    }
    mSearching = searching;
    emit isSearchingChanged();
}

void RecentsModel::openSearch() {
    setSearching(true);
}

void RecentsModel::closeSearch() {
    setSearching(false);
}

void RecentsModel::chooseAlbum(const QString& id) {
    // With search open, isSearchingChanged is emitted before albumChosen; with it closed, only
    // albumChosen is.
    closeSearch();
    emit albumChosen(id);
}

void RecentsModel::chooseArtist(const QString& id) {
    closeSearch();
    emit artistChosen(id);
}

void RecentsModel::choosePlaylist(const QString& id) {
    closeSearch();
    emit playlistChosen(id);
}

} // namespace vorrata
