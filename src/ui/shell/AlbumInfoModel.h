#pragma once

#include "library/Album.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace vorrata {

/**
 * The window's pending album-info request: the window shows the album's info dialog while it
 * holds an album and empties it when the dialog goes away. Main thread only.
 */
class AlbumInfoModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingId READ pendingId NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingName READ pendingName NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingArtistName READ pendingArtistName NOTIFY pendingChanged)

public:
    /** `findAlbum` gives the library's album with an id, or none. */
    explicit AlbumInfoModel(std::function<std::optional<Album>(const std::string&)> findAlbum,
                            QObject* parent = nullptr);

    [[nodiscard]] const std::optional<Album>& pending() const noexcept { return mPending; }
    /** Notifies only when the album differs (in any field) from the pending one. */
    void setPending(std::optional<Album> album);

    [[nodiscard]] bool hasPending() const noexcept { return mPending.has_value(); }
    [[nodiscard]] QString pendingId() const;
    [[nodiscard]] QString pendingName() const;
    [[nodiscard]] QString pendingArtistName() const;

    /** "Get Info" of a cell: the library's album with the id; an unknown id changes nothing. */
    Q_INVOKABLE void request(const QString& albumId);
    Q_INVOKABLE void clear();

signals:
    void pendingChanged();

private:
    std::function<std::optional<Album>(const std::string&)> mFindAlbum;
    std::optional<Album> mPending;
};

} // namespace vorrata
