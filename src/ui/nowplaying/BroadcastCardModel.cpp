/*
 * Turns a pick-up offer into flat, ready-to-show values and announces them through one signal.
 * setOffer works out the whole new state first, compares it with the stored one and emits
 * `changed` only if something differs. takeOver and dismiss go the other way, from the card's
 * clicks to the two closures.
 */
#include "ui/nowplaying/BroadcastCardModel.h"

#include "base/UnicodeText.h"

namespace vorrata {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

void BroadcastCardModel::setOffer(const std::optional<PickupOffer>& offer) {
    const bool playing = offer && offer->session.isPlaying;
    // An offer without a device name shows as "ANOTHER DEVICE"; no offer gives an empty line.
    const QString device =
        offer ? qs(toUpperCase(offer->sourceDeviceName.value_or("Another device"))) : QString();
    QString title;
    if (offer) {
        if (offer->track) {
            title = qs(offer->track->title);
        } else if (offer->session.contextName) {
            title = qs(*offer->session.contextName);
        } else {
            title = QStringLiteral("Unknown track");
        }
    }
    // Kept apart from the artist text, so a song whose artist name is empty still differs from no
    // song.
    const bool hasArtist = offer && offer->track.has_value();
    const QString artist = hasArtist ? qs(offer->track->artistName) : QString();
    const QString art = offer && offer->track && offer->track->albumArtPath
                            ? qs(*offer->track->albumArtPath)
                            : QString();
    if (playing == mIsPlaying && device == mDeviceLine && title == mTitle &&
        hasArtist == mHasArtist && artist == mArtistLine && art == mArtPath) {
        return;
    }
    // All fields are stored before the signal, so a binding that reads several sees one offer.
    mIsPlaying = playing;
    mDeviceLine = device;
    mTitle = title;
    mHasArtist = hasArtist;
    mArtistLine = artist;
    mArtPath = art;
    Q_EMIT changed();
}

QString BroadcastCardModel::status() const {
    return mIsPlaying ? QStringLiteral("ON AIR") : QStringLiteral("PAUSED");
}

void BroadcastCardModel::takeOver() {
    // Calling an empty std::function throws, so an unset closure is skipped.
    if (onTakeOver) {
        onTakeOver();
    }
}

void BroadcastCardModel::dismiss() {
    if (onDismiss) {
        onDismiss();
    }
}

} // namespace vorrata
