#pragma once

#include "sync/HandoffPolicy.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vorrata {

/**
 * What the broadcast card shows of a pick-up offer: the play state badge, the source device's
 * name in capitals, the title (the song's, else the session's context name, else "Unknown
 * track"), the artist line only with a song, and the song's art. Clicks reach the closures.
 * Every text may come from another device and is shown as plain text. Main thread.
 */
class BroadcastCardModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY changed FINAL)
    Q_PROPERTY(QString status READ status NOTIFY changed FINAL)
    Q_PROPERTY(QString deviceLine READ deviceLine NOTIFY changed FINAL)
    Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
    Q_PROPERTY(bool hasArtist READ hasArtist NOTIFY changed FINAL)
    Q_PROPERTY(QString artistLine READ artistLine NOTIFY changed FINAL)
    Q_PROPERTY(QString artPath READ artPath NOTIFY changed FINAL)

public:
    using QObject::QObject;

    void setOffer(const std::optional<PickupOffer>& offer);

    [[nodiscard]] bool isPlaying() const noexcept { return mIsPlaying; }
    [[nodiscard]] QString status() const;
    [[nodiscard]] QString deviceLine() const { return mDeviceLine; }
    [[nodiscard]] QString title() const { return mTitle; }
    [[nodiscard]] bool hasArtist() const noexcept { return mHasArtist; }
    [[nodiscard]] QString artistLine() const { return mArtistLine; }
    [[nodiscard]] QString artPath() const { return mArtPath; }

    /** The card was clicked or pressed through accessibility. */
    Q_INVOKABLE void takeOver();
    /** The close button was clicked. */
    Q_INVOKABLE void dismiss();

    std::function<void()> onTakeOver;
    std::function<void()> onDismiss;

Q_SIGNALS:
    void changed();

private:
    bool mIsPlaying = false;
    QString mDeviceLine;
    QString mTitle;
    bool mHasArtist = false;
    QString mArtistLine;
    QString mArtPath;
};

} // namespace vorrata
