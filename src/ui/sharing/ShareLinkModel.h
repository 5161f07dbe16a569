#pragma once

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Track.h"
#include "sharing/ShareSubject.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace vorrata {

class ShareLinkCardModel;

/** A song, album or artist of the library to share as a link. */
struct ShareTarget {
    std::variant<Track, Album, Artist> value;

    friend bool operator==(const ShareTarget&, const ShareTarget&) = default;

    /** "track:", "album:" or "artist:" followed by the value's id. */
    [[nodiscard]] std::string id() const;
    /** "track", "album" or "artist". */
    [[nodiscard]] const char* kindName() const noexcept;
    /** The song's title, or the album's or artist's name. */
    [[nodiscard]] std::string name() const;
    /** What the share card asks a link for: a track's album is always given, even empty. */
    [[nodiscard]] ShareSubject subject() const;
};

/** How the model finds the library values a view names by id. */
struct ShareLookups {
    std::function<std::optional<Track>(const std::string&)> track;
    std::function<std::optional<Album>(const std::string&)> album;
    std::function<std::optional<Artist>(const std::string&)> artist;
};

/**
 * The window's pending share request: the window lays the share card over the browse column
 * while it holds a target. Main thread only.
 */
class ShareLinkModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingId READ pendingId NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingKind READ pendingKind NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingName READ pendingName NOTIFY pendingChanged)

public:
    explicit ShareLinkModel(ShareLookups lookups, QObject* parent = nullptr);

    [[nodiscard]] const std::optional<ShareTarget>& pending() const noexcept { return mPending; }
    /** Notifies only when the target differs from the pending one. */
    void setPending(std::optional<ShareTarget> target);

    [[nodiscard]] bool hasPending() const noexcept { return mPending.has_value(); }
    [[nodiscard]] QString pendingId() const;
    [[nodiscard]] QString pendingKind() const;
    [[nodiscard]] QString pendingName() const;

    /** Each shares the library's value with the id; an unknown id changes nothing. */
    Q_INVOKABLE void shareTrack(const QString& id);
    Q_INVOKABLE void shareAlbum(const QString& id);
    Q_INVOKABLE void shareArtist(const QString& id);
    /** The card's close, a click on the scrim, or Escape. */
    Q_INVOKABLE void clear();

    /** Makes the card's model for a target; the program sets it up with its client. */
    using CardFactory = std::function<ShareLinkCardModel*(const ShareTarget&)>;
    void setCardFactory(CardFactory factory) { mCardFactory = std::move(factory); }
    /**
     * A new card model for the pending target, owned by the caller (the card view), or null
     * without one or without a factory.
     */
    Q_INVOKABLE QObject* createCard();
    /**
     * Escape or a click on the scrim: closes the card's share menu when it is open, and
     * otherwise the card.
     */
    Q_INVOKABLE void dismissRequested();

signals:
    void pendingChanged();

private:
    ShareLookups mLookups;
    std::optional<ShareTarget> mPending;
    CardFactory mCardFactory;
    QPointer<ShareLinkCardModel> mCard;
};

} // namespace vorrata
