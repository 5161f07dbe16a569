#pragma once

#include "ui/library/LibraryEditChain.h"

#include "playback/Player.h"

#include "ui/library/LibraryModel.h"

#include "library/Playlist.h"
#include "library/Track.h"
#include "ui/library/LibraryValues.h"
#include "ui/library/QueryState.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryModel;
class Player;
class SongListModel;

/**
 * A playlist's page: the playlist as the library holds it now (a saved rename shows at once),
 * its songs read again at each library reload ("id#reloadToken"; a read that a newer one
 * overtook is dropped) and shown with this computer's edits the file has not taken yet (an
 * added song in its place, marked as not saved), the header line, Play and Shuffle, and the
 * drops of its song list applied at once and written as a reorder edit. System playlists do
 * not reorder. Main thread only.
 */
class PlaylistPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LibraryModel* library READ library WRITE setLibrary NOTIFY libraryChanged FINAL)
    Q_PROPERTY(LibraryEditChain* edits READ edits WRITE setEdits NOTIFY editsChanged FINAL)
    Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged FINAL)
    /** The playlist as it was handed over. */
    Q_PROPERTY(vorrata::PlaylistValue playlist READ handedPlaylist WRITE setPlaylist NOTIFY
                   playlistChanged FINAL)
    /** Opens a playlist known only by its id (the sidebar's choice); the library names it. */
    Q_PROPERTY(QString playlistId READ playlistId WRITE setPlaylistId NOTIFY playlistChanged FINAL)
    /** The library's current version of it. */
    Q_PROPERTY(vorrata::PlaylistValue current READ current NOTIFY currentChanged FINAL)
    Q_PROPERTY(QString state READ stateName NOTIFY tracksChanged FINAL)
    Q_PROPERTY(QString failureText READ failureText NOTIFY tracksChanged FINAL)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY playlistChanged FINAL)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY tracksChanged FINAL)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY tracksChanged FINAL)
    Q_PROPERTY(bool reorderable READ reorderable NOTIFY playlistChanged FINAL)
    // Qt needs the whole type of a pointer property where its meta-object is compiled.
    Q_MOC_INCLUDE("ui/browse/SongListModel.h")
    Q_PROPERTY(SongListModel* songs READ songs CONSTANT FINAL)

public:
    /** Reads a playlist's songs (the library model's, or a test's). */
    using Read = std::function<QCoro::Task<std::vector<Track>>(std::string playlistId)>;
    /** Writes a dropped order. */
    using Reorder = std::function<void(std::string playlistId, std::vector<std::string> ids)>;

    explicit PlaylistPageModel(QObject* parent = nullptr);
    ~PlaylistPageModel() override;

    [[nodiscard]] LibraryModel* library() const;
    void setLibrary(LibraryModel* library);
    [[nodiscard]] LibraryEditChain* edits() const;
    void setEdits(LibraryEditChain* edits);
    [[nodiscard]] Player* player() const;
    void setPlayer(Player* player);
    [[nodiscard]] PlaylistValue handedPlaylist() const;
    void setPlaylist(const PlaylistValue& playlist);
    [[nodiscard]] QString playlistId() const { return QString::fromStdString(mPlaylist.id); }
    void setPlaylistId(const QString& id);
    void setPlaylistValue(Playlist playlist);
    [[nodiscard]] PlaylistValue current() const;
    [[nodiscard]] const Playlist& currentPlaylist() const;
    [[nodiscard]] QString stateName() const;
    [[nodiscard]] QString failureText() const;
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] bool canPlay() const;
    [[nodiscard]] bool reorderable() const;
    [[nodiscard]] SongListModel* songs() const noexcept { return mSongs; }
    [[nodiscard]] const QueryState<std::vector<Track>>& tracks() const noexcept {
        return mQuery.state();
    }
    /** The songs shown once read: the read with the unsaved edits over it. */
    [[nodiscard]] const std::vector<Track>& shownTracks() const noexcept { return mShown; }

    /** Replaces the library for reads and writes (tests); `token` keys the reads. */
    void useHooks(Read read, Reorder reorder);
    /** A library reload: the key changes and the songs are read again. */
    void setReloadToken(int64_t token);

    Q_INVOKABLE void play();
    Q_INVOKABLE void shuffle();
    /** The song list's drop: the new order shows at once and is written. */
    void applyReorder(std::vector<std::string> ids);

signals:
    void libraryChanged();
    void editsChanged();
    void playerChanged();
    void playlistChanged();
    void currentChanged();
    void tracksChanged();

private:
    void load();
    void showTracks();
    void startPlay(bool shuffled);

    QPointer<LibraryModel> mLibrary;
    QPointer<LibraryEditChain> mEdits;
    QPointer<Player> mPlayer;
    Playlist mPlaylist{};
    int64_t mToken = 0;
    Read mRead;
    Reorder mReorder;
    KeyedQuery<std::vector<Track>> mQuery;
    SongListModel* mSongs;
    QMetaObject::Connection mTokenConnection;
    QMetaObject::Connection mPlaylistsConnection;
    QMetaObject::Connection mUnsavedConnection;
    // The read with the unsaved edits over it; empty until the read is ready.
    std::vector<Track> mShown;
};

} // namespace vorrata
