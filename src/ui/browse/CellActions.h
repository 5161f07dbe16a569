#pragma once

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Playlist.h"
#include "library/Track.h"
#include "ui/shell/BrowseMenus.h"
#include "ui/library/LibraryValues.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <string>
#include <vector>

namespace vorrata {

class AlbumInfoModel;
class LibraryEditChain;
class LibraryModel;
class MetadataRunner;
class NeonContextMenuModel;
class Player;
class RemovalModel;
class ShareLinkModel;

/**
 * What the browse cells do, one object per window, so that the read a click started still
 * acts after its cell has gone: play, shuffle and queue albums and playlists (a failed read
 * or an empty list leaves the player alone), and the window's removal, album-info and share
 * requests. Main thread.
 */
class CellActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per window, made by the application")

public:
    CellActions(LibraryModel& library, LibraryEditChain& edits, MetadataRunner& runner,
                Player& player, RemovalModel& removal,
                AlbumInfoModel& albumInfo, ShareLinkModel& shareLink,
                NeonContextMenuModel* menu = nullptr, QObject* parent = nullptr);

    /** The window's menu, which the cells' menus open in; it is made after this object. */
    void setMenu(NeonContextMenuModel* menu);

    /** Reads the album's songs; Play starts them in order with shuffle off, Shuffle with it on. */
    QCoro::Task<> playAlbum(Album album, bool shuffle);
    QCoro::Task<> playPlaylist(Playlist playlist, bool shuffle);
    /** "Play Next" (`next`) or "Add to Queue": the album's songs, without a context. */
    QCoro::Task<> queueAlbum(Album album, bool next);
    /** The share request, made only when the album is still shareable. */
    void shareAlbum(const Album& album);
    void shareArtist(const Artist& artist);

    [[nodiscard]] std::vector<NeonMenuEntry> albumMenu(const Album& album);
    [[nodiscard]] std::vector<NeonMenuEntry> artistMenu(const Artist& artist);

    Q_INVOKABLE void playAlbum(const vorrata::AlbumValue& album, bool shuffle);
    Q_INVOKABLE void playPlaylist(const vorrata::PlaylistValue& playlist, bool shuffle);
    /** Opens the cell's menu at `anchor` (window coordinates). */
    Q_INVOKABLE void presentAlbumMenu(const vorrata::AlbumValue& album, QPointF anchor);
    Q_INVOKABLE void presentArtistMenu(const vorrata::ArtistValue& artist, QPointF anchor);

private:
    QCoro::Task<std::vector<Track>> readSongs(bool album, std::string id);

    LibraryModel& mLibrary;
    LibraryEditChain& mEdits;
    MetadataRunner& mRunner;
    Player& mPlayer;
    RemovalModel& mRemoval;
    AlbumInfoModel& mAlbumInfo;
    ShareLinkModel& mShareLink;
    QPointer<NeonContextMenuModel> mMenu; // owned by its window, which may go first
};

} // namespace vorrata
