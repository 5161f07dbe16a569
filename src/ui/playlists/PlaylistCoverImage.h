#pragma once

#include "library/Playlist.h"
#include "ui/library/LibraryValues.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace vorrata {

/**
 * A rendered playlist cover (custom or pile) for the views: renders on worker threads, keeps
 * each render in a process-wide cache by playlist value, side and screen scale, and paints the
 * last finished one, in grey with scan lines (one device pixel in three) while `crt` is on.
 * Until the first render of a key is there, the tile shows the backdrop. `kind` tells the view
 * whether this item draws the cover at all (custom, pile) or the artwork view does (stored,
 * placeholder). Main thread only.
 */
class PlaylistCoverImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorrata::PlaylistValue playlist READ playlist WRITE setPlaylist NOTIFY
                   playlistChanged FINAL)
    Q_PROPERTY(qreal size READ coverSize WRITE setCoverSize NOTIFY coverSizeChanged FINAL)
    Q_PROPERTY(bool crt READ crt WRITE setCrt NOTIFY crtChanged FINAL)
    Q_PROPERTY(Kind kind READ kind NOTIFY playlistChanged FINAL)
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged FINAL)

public:
    enum Kind { Custom, Stored, Pile, Placeholder };
    Q_ENUM(Kind)

    explicit PlaylistCoverImage(QQuickItem* parent = nullptr);

    [[nodiscard]] PlaylistValue playlist() const { return PlaylistValue(mPlaylist); }
    void setPlaylist(const PlaylistValue& playlist);
    [[nodiscard]] qreal coverSize() const noexcept { return mSize; }
    void setCoverSize(qreal size);
    [[nodiscard]] bool crt() const noexcept { return mCrt; }
    void setCrt(bool on);
    [[nodiscard]] Kind kind() const noexcept { return mKind; }
    /** The render of the current key is on screen. */
    [[nodiscard]] bool isReady() const noexcept { return mReady; }

    void paint(QPainter* painter) override;

    /** Drops every cached render (tests). */
    static void clearCache();
    /** Waits up to `msecs` (-1: for ever) for covers being drawn; true when none is left. */
    static bool waitForRenders(int msecs);

signals:
    void playlistChanged();
    void coverSizeChanged();
    void crtChanged();
    void readyChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void refresh();
    void setReady(bool ready);
    [[nodiscard]] qreal devicePixelRatio() const;

    Playlist mPlaylist{};
    Kind mKind = Placeholder;
    qreal mSize = 100;
    bool mCrt = false;
    bool mReady = false;
    QString mKey;
    uint64_t mGeneration = 0;
    QImage mImage;
    QImage mGrey; // CRT copy of mGreyOf, made on the first hovered frame
    QImage mGreyOf;
};

} // namespace vorrata
