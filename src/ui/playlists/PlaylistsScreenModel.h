#pragma once

#include "ui/library/LibraryModel.h"

#include "library/Playlist.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <string_view>
#include <vector>

namespace vorrata {

class LibraryModel;

/**
 * The playlists screen: the active playlists in the library's order, filtered by name
 * (folded, spaces and tabs around the text ignored), the count and the empty state (only once
 * the library has loaded without playlists). Main thread only.
 */
class PlaylistsScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LibraryModel* library READ library WRITE setLibrary NOTIFY libraryChanged FINAL)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged FINAL)
    Q_PROPERTY(QVariantList playlists READ shown NOTIFY shownChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY shownChanged FINAL)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY shownChanged FINAL)

public:
    explicit PlaylistsScreenModel(QObject* parent = nullptr);

    [[nodiscard]] LibraryModel* library() const;
    void setLibrary(LibraryModel* library);
    [[nodiscard]] QString search() const { return mSearch; }
    void setSearch(const QString& search);
    [[nodiscard]] QVariantList shown() const;
    [[nodiscard]] int count() const;
    [[nodiscard]] bool showsEmptyState() const;

    /** The playlists whose folded name holds the folded, trimmed filter, in list order. */
    [[nodiscard]] static std::vector<const Playlist*> filter(const std::vector<Playlist>& playlists,
                                                             std::string_view search);

signals:
    void libraryChanged();
    void searchChanged();
    void shownChanged();

private:
    QPointer<LibraryModel> mLibrary;
    QString mSearch;
    QMetaObject::Connection mPlaylistsConnection;
    QMetaObject::Connection mLoadedConnection;
};

} // namespace vorrata
