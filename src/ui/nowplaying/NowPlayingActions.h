#pragma once

#include "ui/library/LibraryEditChain.h"

#include "playback/Player.h"

#include "ui/library/LibraryModel.h"

#include "ui/kit/NeonMenuEntry.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace vorrata {

class LibraryModel;
class Player;

/**
 * What the now-playing panel's controls show and do for the current track: the favourite
 * heart, the "More" menu, the transport and volume symbols, and the calls they make on the
 * player and the library. Main thread only.
 */
class NowPlayingActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged FINAL)
    Q_PROPERTY(LibraryModel* library READ library WRITE setLibrary NOTIFY libraryChanged FINAL)
    Q_PROPERTY(LibraryEditChain* edits READ edits WRITE setEdits NOTIFY editsChanged FINAL)
    Q_PROPERTY(bool opensArtists MEMBER mOpensArtists NOTIFY opensChanged FINAL)
    Q_PROPERTY(bool opensAlbums MEMBER mOpensAlbums NOTIFY opensChanged FINAL)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY favoriteChanged FINAL)
    Q_PROPERTY(QString favoriteSymbol READ favoriteSymbol NOTIFY favoriteChanged FINAL)
    Q_PROPERTY(QString favoriteTooltip READ favoriteTooltip NOTIFY favoriteChanged FINAL)
    Q_PROPERTY(bool canOpenArtist READ canOpenArtist NOTIFY linksChanged FINAL)
    Q_PROPERTY(bool canOpenAlbum READ canOpenAlbum NOTIFY linksChanged FINAL)
    Q_PROPERTY(QString volumeSymbol READ volumeSymbol NOTIFY volumeChanged FINAL)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged FINAL)
    Q_PROPERTY(QString repeatSymbol READ repeatSymbol NOTIFY repeatChanged FINAL)
    Q_PROPERTY(bool isRepeatActive READ isRepeatActive NOTIFY repeatChanged FINAL)
    Q_PROPERTY(bool isShuffleActive READ isShuffleActive NOTIFY shuffleChanged FINAL)
    Q_PROPERTY(QString playSymbol READ playSymbol NOTIFY playingChanged FINAL)

public:
    explicit NowPlayingActions(QObject* parent = nullptr);

    [[nodiscard]] Player* player() const;
    void setPlayer(Player* player);
    [[nodiscard]] LibraryModel* library() const;
    void setLibrary(LibraryModel* library);
    [[nodiscard]] LibraryEditChain* edits() const;
    void setEdits(LibraryEditChain* edits);

    [[nodiscard]] bool isFavorite() const;
    [[nodiscard]] QString favoriteSymbol() const;
    [[nodiscard]] QString favoriteTooltip() const;
    [[nodiscard]] bool canOpenArtist() const;
    [[nodiscard]] bool canOpenAlbum() const;
    [[nodiscard]] QString volumeSymbol() const;
    [[nodiscard]] double volume() const;
    [[nodiscard]] QString repeatSymbol() const;
    [[nodiscard]] bool isRepeatActive() const;
    [[nodiscard]] bool isShuffleActive() const;
    [[nodiscard]] QString playSymbol() const;

    /** The "More" menu for the track as it is now; empty without a track. */
    [[nodiscard]] std::vector<NeonMenuEntry> menuEntries();
    /**
     * The same menu for `track`, a song of the queue (the rows of what comes next): its
     * entries act on that song, whatever plays when one is chosen.
     */
    [[nodiscard]] std::vector<NeonMenuEntry> menuEntriesFor(const Track& track);
    /** Where the menu opens for a button with `frame` in window coordinates: 6 below its
     * lower-left corner; a frame not yet laid out (empty) gives (0, 6). */
    [[nodiscard]] static QPointF menuAnchor(QRectF frame) noexcept;
    /** Presents `menuEntries` on the window's menu model `menu` under `frame`. */
    Q_INVOKABLE void openMenu(QObject* menu, QRectF frame);

    Q_INVOKABLE void toggleFavorite();
    Q_INVOKABLE void share();
    Q_INVOKABLE void addToPlaylist(const QString& playlistId);
    Q_INVOKABLE void openArtist();
    Q_INVOKABLE void openAlbum();
    Q_INVOKABLE void toggleShuffle();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void next();
    Q_INVOKABLE void cycleRepeat();
    /** The volume slider's every change. */
    Q_INVOKABLE void setVolume(double fraction);

signals:
    void playerChanged();
    void libraryChanged();
    void editsChanged();
    void opensChanged();
    void favoriteChanged();
    void linksChanged();
    void volumeChanged();
    void repeatChanged();
    void shuffleChanged();
    void playingChanged();
    void artistRequested(const QString& artistId);
    void albumRequested(const QString& albumId);
    /** The window shows the share card for this song. */
    void shareRequested(const QString& songId);

private:
    QPointer<Player> mPlayer;
    QPointer<LibraryModel> mLibrary;
    QPointer<LibraryEditChain> mEdits;
    bool mOpensArtists = false;
    bool mOpensAlbums = false;
};

} // namespace vorrata
