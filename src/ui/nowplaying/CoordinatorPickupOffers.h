#pragma once

#include "ui/nowplaying/BroadcastCardModel.h"
#include "ui/nowplaying/PickupOffers.h"

#include <QPointer>

namespace vorrata {

class PlaybackSyncCoordinator;

/**
 * The now-playing panel's pick-up offers over the sync coordinator's pending offer, and the
 * card's model kept in step with it. Without a coordinator (before start-up has built it, or
 * without a library writer) there is never an offer. Main thread.
 */
class CoordinatorPickupOffers final : public PickupOffers {
    Q_OBJECT
    Q_PROPERTY(bool hasOffer READ hasOffer NOTIFY changed FINAL)
    Q_PROPERTY(QObject* card READ card CONSTANT FINAL)

public:
    explicit CoordinatorPickupOffers(QObject* parent = nullptr);

    void setCoordinator(PlaybackSyncCoordinator* coordinator);

    [[nodiscard]] bool hasOffer() const override;
    /** Starts taking the offer over; the offer is gone before this returns. */
    Q_INVOKABLE void accept() override;
    Q_INVOKABLE void decline() override;
    [[nodiscard]] QObject* card() { return &mCard; }

private:
    void update();

    QPointer<PlaybackSyncCoordinator> mCoordinator;
    BroadcastCardModel mCard;
};

} // namespace vorrata
