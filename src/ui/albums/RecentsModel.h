#pragma once

#include "ui/library/LibraryModel.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vorrata {

class LibraryModel;

/** One shelf of the home screen: its values in order, each under one role name. */
class RecentShelfModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    explicit RecentShelfModel(QByteArray roleName, QObject* parent = nullptr);

    /** Resets the model when the values differ from the shown ones. */
    void setValues(QVariantList values);
    [[nodiscard]] int count() const { return static_cast<int>(mValues.size()); }
    [[nodiscard]] const QVariantList& values() const noexcept { return mValues; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QByteArray mRoleName;
    QVariantList mValues;
};

/**
 * The home screen ("Recents"): shelves of the albums, artists and playlists played last, as
 * the library model keeps them (it performs no reads of its own), the empty-history block once
 * the library has loaded with nothing played and no playlists, and the header's search: a
 * result's page opens only after the search has closed. Main thread only.
 */
class RecentsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LibraryModel* library READ library WRITE setLibrary NOTIFY libraryChanged FINAL)
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY shelvesChanged FINAL)
    Q_PROPERTY(bool nothingPlayed READ nothingPlayed NOTIFY shelvesChanged FINAL)
    Q_PROPERTY(RecentShelfModel* albums READ albums CONSTANT FINAL)
    Q_PROPERTY(RecentShelfModel* artists READ artists CONSTANT FINAL)
    Q_PROPERTY(RecentShelfModel* playlists READ playlists CONSTANT FINAL)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged FINAL)

public:
    explicit RecentsModel(QObject* parent = nullptr);

    [[nodiscard]] LibraryModel* library() const;
    void setLibrary(LibraryModel* library);
    [[nodiscard]] bool hasLoaded() const;
    /** Loaded, and no album, artist or playlist to show. */
    [[nodiscard]] bool nothingPlayed() const;
    [[nodiscard]] RecentShelfModel* albums() const noexcept { return mAlbums; }
    [[nodiscard]] RecentShelfModel* artists() const noexcept { return mArtists; }
    [[nodiscard]] RecentShelfModel* playlists() const noexcept { return mPlaylists; }
    [[nodiscard]] bool isSearching() const noexcept { return mSearching; }

    /** The header's search button and the Find command. */
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void closeSearch();
    /** A shelf cell or a search result: the search closes first, then the page opens. */
    Q_INVOKABLE void chooseAlbum(const QString& id);
    Q_INVOKABLE void chooseArtist(const QString& id);
    Q_INVOKABLE void choosePlaylist(const QString& id);

signals:
    void libraryChanged();
    void shelvesChanged();
    void isSearchingChanged();
    void albumChosen(const QString& id);
    void artistChosen(const QString& id);
    void playlistChosen(const QString& id);

private:
    void refreshAlbums();
    void refreshArtists();
    void refreshPlaylists();
    void setSearching(bool searching);

    QPointer<LibraryModel> mLibrary;
    RecentShelfModel* mAlbums;
    RecentShelfModel* mArtists;
    RecentShelfModel* mPlaylists;
    bool mSearching = false;
    QList<QMetaObject::Connection> mConnections;
};

} // namespace vorrata
