#pragma once

#include "ui/library/LibraryEditChain.h"

#include "playback/Player.h"

#include "ui/library/LibraryModel.h"

#include "library/Album.h"
#include "library/AlbumSongs.h"
#include "library/Artist.h"
#include "library/Track.h"
#include "ui/albums/DetailPageModel.h"
#include "ui/albums/DetailTrackList.h"
#include "ui/library/LibraryValues.h"
#include "ui/library/QueryState.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryModel;
class Player;

/** The artist page's rules. Pure; any thread. */
namespace ArtistPage {
/** "2 albums, 1 song": the loaded albums once ready, else the record's count; its songs. */
[[nodiscard]] std::string countsLine(const Artist& artist,
                                     const QueryState<std::vector<Album>>& albums);
/** "2019 · 3 songs", or "1 song" for an album without a year. */
[[nodiscard]] std::string groupSubtitle(const AlbumSongs& group);
/** By year, oldest or newest first; undated last both ways; equal years keep load order. */
[[nodiscard]] std::vector<Album> sortedAlbums(std::vector<Album> albums, bool oldestFirst);
[[nodiscard]] std::vector<AlbumSongs> sortedGroups(std::vector<AlbumSongs> groups,
                                                   bool oldestFirst);
/** The groups' songs in load order, each id at its first occurrence only. */
[[nodiscard]] std::vector<Track> allTracks(const std::vector<AlbumSongs>& groups);
/** The groups' songs one group after the other (the page list), and each group's start. */
[[nodiscard]] std::vector<Track> flatSongs(const std::vector<AlbumSongs>& groups);
[[nodiscard]] std::vector<size_t> groupStarts(const std::vector<AlbumSongs>& groups);
} // namespace ArtistPage

/**
 * One artist's page: the artist as the library holds it now, its albums and its songs by album
 * read independently for each artist and library reload (only the newest read of each is
 * stored; a closed page receives nothing), the counts line, the year order shared by the album
 * grid and the song groups, Shuffle over every song in load order, sharing, removal, and the
 * song list over the groups. Main thread only.
 */
class ArtistDetailModel : public DetailPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LibraryModel* library READ library WRITE setLibrary NOTIFY libraryChanged FINAL)
    Q_PROPERTY(QString artistId READ artistId WRITE setArtistId NOTIFY artistChanged FINAL)
    Q_PROPERTY(vorrata::ArtistValue artist READ liveArtistValue NOTIFY artistChanged FINAL)
    Q_PROPERTY(QString countsLine READ countsLine NOTIFY countsChanged FINAL)
    Q_PROPERTY(bool canShuffle READ canShuffle NOTIFY songsChanged FINAL)
    Q_PROPERTY(bool canShare READ canShare NOTIFY artistChanged FINAL)
    Q_PROPERTY(bool oldestFirst READ oldestFirst WRITE setOldestFirst NOTIFY orderChanged FINAL)
    Q_PROPERTY(QString albumsState READ albumsState NOTIFY albumsChanged FINAL)
    Q_PROPERTY(QString albumsText READ albumsText NOTIFY albumsChanged FINAL)
    Q_PROPERTY(QVariantList albums READ albumsForView NOTIFY albumsChanged FINAL)
    Q_PROPERTY(QString songsState READ songsState NOTIFY songsChanged FINAL)
    Q_PROPERTY(QString songsText READ songsText NOTIFY songsChanged FINAL)
    /** Per shown group: title (upper case, no accents), subtitle, artPath, start, count. */
    Q_PROPERTY(QVariantList groups READ groupsForView NOTIFY songsChanged FINAL)

public:
    using AlbumsRead = std::function<QCoro::Task<std::vector<Album>>(std::string artistId)>;
    using SongsRead = std::function<QCoro::Task<std::vector<AlbumSongs>>(std::string artistId)>;

    explicit ArtistDetailModel(QObject* parent = nullptr);
    ~ArtistDetailModel() override;

    [[nodiscard]] LibraryModel* library() const;
    void setLibrary(LibraryModel* library);

    [[nodiscard]] QString artistId() const { return QString::fromStdString(mArtist.id); }
    void setArtistId(const QString& id);
    /** Opens the page on `artist` (another artist clears the selection). */
    void setArtistValue(Artist artist);
    /** The library's current record of the artist, else the one the page was opened with. */
    [[nodiscard]] Artist liveArtist() const;
    [[nodiscard]] ArtistValue liveArtistValue() const { return ArtistValue(liveArtist()); }
    [[nodiscard]] const QueryState<std::vector<Album>>& albums() const noexcept {
        return mAlbums.state();
    }
    [[nodiscard]] const QueryState<std::vector<AlbumSongs>>& songs() const noexcept {
        return mSongs.state();
    }
    [[nodiscard]] QString countsLine() const;
    [[nodiscard]] bool canShuffle() const;
    [[nodiscard]] bool canShare() const;
    [[nodiscard]] bool oldestFirst() const noexcept { return mOldestFirst; }
    void setOldestFirst(bool oldestFirst);
    [[nodiscard]] QString albumsState() const;
    [[nodiscard]] QString albumsText() const;
    [[nodiscard]] QVariantList albumsForView() const;
    [[nodiscard]] QString songsState() const;
    [[nodiscard]] QString songsText() const;
    [[nodiscard]] QVariantList groupsForView() const;
    [[nodiscard]] std::vector<AlbumSongs> sortedGroups() const;

    /** Replaces the library's reads (tests). */
    void useReads(AlbumsRead albums, SongsRead songs);

    Q_INVOKABLE void shuffle();
    Q_INVOKABLE void shareArtist();
    Q_INVOKABLE void requestRemoval();

signals:
    void libraryChanged();
    void artistChanged();
    void countsChanged();
    void albumsChanged();
    void songsChanged();
    void orderChanged();

protected:
    [[nodiscard]] bool canShareNow() const override { return canShare(); }
    void shareFromHeader() override { shareArtist(); }
    void removeFromHeader() override { requestRemoval(); }

private:
    void load();
    void showSongs();

    QPointer<LibraryModel> mLibrary;
    Artist mArtist{};
    bool mOldestFirst = true;
    AlbumsRead mAlbumsRead;
    SongsRead mSongsRead;
    KeyedQuery<std::vector<Album>> mAlbums;
    KeyedQuery<std::vector<AlbumSongs>> mSongs;
    QMetaObject::Connection mTokenConnection;
    QMetaObject::Connection mArtistsConnection;
};

} // namespace vorrata
