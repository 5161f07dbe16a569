#pragma once

#include "ui/library/LibraryEditChain.h"

#include "playback/Player.h"

#include "ui/library/LibraryModel.h"

#include "library/Album.h"
#include "library/Track.h"
#include "ui/albums/DetailPageModel.h"
#include "ui/albums/DetailTrackList.h"
#include "ui/library/LibraryValues.h"
#include "ui/library/QueryState.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryModel;
class Player;

/** The album page's texts. Pure; any thread. */
namespace AlbumPage {
/** "2019, 12 tracks": the loaded count when ready, else the record's. */
[[nodiscard]] std::string subtitle(const Album& album,
                                   const QueryState<std::vector<Track>>& tracks);
/** Both names are genuine names (not blank, not a placeholder). */
[[nodiscard]] bool isShareable(const Album& album);
/**
 * Where an album that left the library went: the album now holding the first of its `shown`
 * songs the library still has. None while `albumId` is among `albums`, or when none of the
 * songs is left (the album was removed).
 */
[[nodiscard]] std::optional<Album> movedTo(const std::string& albumId,
                                           const std::vector<Track>& shown,
                                           const std::vector<Album>& albums,
                                           const std::vector<Track>& library);
} // namespace AlbumPage

/**
 * One album's page: its songs read again for each album and library reload ("id#token"; only
 * the newest read is stored and a closed page receives nothing), the header's subtitle, Play
 * and Shuffle over the loaded songs, sharing, removal with the record's song count, the
 * album info sheet, and the song list. When an edit moves the album's songs to a new album id
 * (a rename), the page follows them there, keeping its rows and selection. Main thread only.
 */
class AlbumDetailModel : public DetailPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LibraryModel* library READ library WRITE setLibrary NOTIFY libraryChanged FINAL)
    /** The album the page was opened with; an id alone is looked up in the library. */
    Q_PROPERTY(QString albumId READ albumId WRITE setAlbumId NOTIFY albumChanged FINAL)
    Q_PROPERTY(vorrata::AlbumValue album READ album NOTIFY albumChanged FINAL)
    Q_PROPERTY(QString state READ stateName NOTIFY tracksChanged FINAL)
    Q_PROPERTY(QString failureText READ failureText NOTIFY tracksChanged FINAL)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT FINAL)
    Q_PROPERTY(bool showsEmptyText READ showsEmptyText NOTIFY tracksChanged FINAL)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY tracksChanged FINAL)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY tracksChanged FINAL)
    Q_PROPERTY(bool canShare READ canShare NOTIFY albumChanged FINAL)
    Q_PROPERTY(
        bool editingAlbum READ editingAlbum WRITE setEditingAlbum NOTIFY editingAlbumChanged FINAL)

public:
    /** Reads an album's songs (the library model's, or a test's). */
    using Read = std::function<QCoro::Task<std::vector<Track>>(std::string albumId)>;

    explicit AlbumDetailModel(QObject* parent = nullptr);
    ~AlbumDetailModel() override;

    [[nodiscard]] LibraryModel* library() const;
    void setLibrary(LibraryModel* library);

    [[nodiscard]] QString albumId() const { return QString::fromStdString(mAlbum.id); }
    void setAlbumId(const QString& id);
    /** Opens the page on `album` (another album clears the selection). */
    void setAlbumValue(Album album);
    [[nodiscard]] AlbumValue album() const { return AlbumValue(mAlbum); }
    [[nodiscard]] const QueryState<std::vector<Track>>& tracks() const noexcept {
        return mQuery.state();
    }
    [[nodiscard]] QString stateName() const;
    [[nodiscard]] QString failureText() const;
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] bool showsEmptyText() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] bool canPlay() const;
    [[nodiscard]] bool canShare() const { return AlbumPage::isShareable(mAlbum); }
    [[nodiscard]] bool editingAlbum() const noexcept { return mEditingAlbum; }
    void setEditingAlbum(bool editing);

    /** Replaces the library's read (tests). */
    void useRead(Read read) { mRead = std::move(read); }

    Q_INVOKABLE void playAll();
    Q_INVOKABLE void shuffleAll();
    Q_INVOKABLE void shareAlbum();
    Q_INVOKABLE void requestRemoval();

signals:
    void libraryChanged();
    void albumChanged();
    void tracksChanged();
    void editingAlbumChanged();

protected:
    [[nodiscard]] bool canShareNow() const override { return canShare(); }
    void shareFromHeader() override { shareAlbum(); }
    void removeFromHeader() override { requestRemoval(); }

private:
    void load();
    void libraryAlbumsChanged();
    void showTracks();
    void startPlay(bool shuffled);

    QPointer<LibraryModel> mLibrary;
    Album mAlbum{};
    bool mEditingAlbum = false;
    Read mRead;
    KeyedQuery<std::vector<Track>> mQuery;
    QMetaObject::Connection mTokenConnection;
    QMetaObject::Connection mAlbumsConnection;
};

} // namespace vorrata
