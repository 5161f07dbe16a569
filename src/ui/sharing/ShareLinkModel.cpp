/*
 * Keeps the one target waiting to be shared and makes the card model for it. A share call looks
 * the id up in the library and `setPending` stores the value and signals; the pending id, kind and
 * name and `createCard` all work from that value. The model remembers the card weakly, so that a
 * dismiss request can close its menu before a further one clears the target.
 */
#include "ui/sharing/ShareLinkModel.h"

#include "ui/sharing/ShareLinkCardModel.h"

#include <QQmlEngine>

#include <utility>

namespace vorrata {

namespace {

// Borrows the id and name from the target, so it must not outlive it; callers copy them out before
// returning. The kind is a literal and may be kept.
struct Describe {
    const char* kind;
    const std::string& id;
    const std::string& name;
};

Describe describe(const ShareTarget& target) {
    return std::visit(
        [](const auto& value) -> Describe {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Track>) {
                return {"track", value.id, value.title};
            } else if constexpr (std::is_same_v<T, Album>) {
                return {"album", value.id, value.name};
            } else {
                return {"artist", value.id, value.name};
            }
        },
        target.value);
}

template <class T, class Find>
std::optional<ShareTarget> found(const Find& find, const QString& id) {
    // An unset lookup counts as not found; calling an empty `std::function` would throw.
    if (!find) {
        return std::nullopt;
    }
    std::optional<T> value = find(id.toStdString());
    if (!value) {
        return std::nullopt;
    }
    return ShareTarget{std::move(*value)};
}

} // namespace

std::string ShareTarget::id() const {
    const auto described = describe(*this);
    // A track with id "42" gives "track:42", which keeps it apart from an album with the same id.
    return std::string(described.kind) + ":" + described.id;
}

ShareSubject ShareTarget::subject() const {
    if (const auto* track = std::get_if<Track>(&value)) {
        return ShareSubject{ShareSubject::Song{track->title, track->artistName, track->albumName}};
    }
    if (const auto* album = std::get_if<Album>(&value)) {
        return ShareSubject{ShareSubject::Album{album->name, album->artistName, album->trackCount}};
    }
    return ShareSubject{ShareSubject::Artist{std::get<Artist>(value).name}};
}

const char* ShareTarget::kindName() const noexcept {
    return describe(*this).kind;
}

std::string ShareTarget::name() const {
    return describe(*this).name;
}

ShareLinkModel::ShareLinkModel(ShareLookups lookups, QObject* parent)
    : QObject(parent), mLookups(std::move(lookups)) {}

void ShareLinkModel::setPending(std::optional<ShareTarget> target) {
    if (target == mPending) {
        return;
    }
    mPending = std::move(target);
    emit pendingChanged();
}

QString ShareLinkModel::pendingId() const {
    return mPending ? QString::fromStdString(mPending->id()) : QString();
}

QString ShareLinkModel::pendingKind() const {
    return mPending ? QString::fromLatin1(mPending->kindName()) : QString();
}

QString ShareLinkModel::pendingName() const {
    return mPending ? QString::fromStdString(mPending->name()) : QString();
}

void ShareLinkModel::shareTrack(const QString& id) {
    if (auto target = found<Track>(mLookups.track, id)) {
        setPending(std::move(target));
    }
}

void ShareLinkModel::shareAlbum(const QString& id) {
    if (auto target = found<Album>(mLookups.album, id)) {
        setPending(std::move(target));
    }
}

void ShareLinkModel::shareArtist(const QString& id) {
    if (auto target = found<Artist>(mLookups.artist, id)) {
        setPending(std::move(target));
    }
}

void ShareLinkModel::clear() {
    setPending(std::nullopt);
}

QObject* ShareLinkModel::createCard() {
    if (!mPending || !mCardFactory) {
        return nullptr;
    }
    ShareLinkCardModel* card = mCardFactory(*mPending);
    if (card) {
        // Lets the QML engine delete the card once nothing there refers to it; a QObject parent
        // would prevent that.
        QQmlEngine::setObjectOwnership(card, QQmlEngine::JavaScriptOwnership);
    }
    // Turns null by itself when the card is deleted. A null from the factory also replaces an
    // earlier card here.
    mCard = card;
    return card;
}

void ShareLinkModel::dismissRequested() {
    // Without a living card there is no menu to close, so the request goes straight to `clear`.
    if (mCard && mCard->menuOpen()) {
        mCard->setMenuOpen(false);
        return;
    }
    clear();
}

} // namespace vorrata
