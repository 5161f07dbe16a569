/*
 * Connects the sync coordinator's pending offer to the card. The coordinator's signals lead to
 * update, which refills the card's model and then emits `changed`; the card's clicks come back
 * through its closures to accept and decline. The coordinator is held weakly, so its absence reads
 * as no offer.
 */
#include "ui/nowplaying/CoordinatorPickupOffers.h"

#include "sync/PlaybackSyncCoordinator.h"

namespace vorrata {

namespace {

// Runs on by itself; the accept clears the offer before its first wait.
QCoro::Task<> acceptDetached(PlaybackSyncCoordinator* coordinator) {
    // A QCoro task starts at once, so this call runs acceptOffer up to its first suspension.
    auto accepting = coordinator->acceptOffer();
    co_await std::move(accepting);
}

} // namespace

CoordinatorPickupOffers::CoordinatorPickupOffers(QObject* parent) : PickupOffers(parent) {
    mCard.onTakeOver = [this] { accept(); };
    mCard.onDismiss = [this] { decline(); };
}

void CoordinatorPickupOffers::setCoordinator(PlaybackSyncCoordinator* coordinator) {
    // Dropping both old connections keeps a replaced coordinator from refreshing the card.
    if (mCoordinator) {
        disconnect(mCoordinator, nullptr, this, nullptr);
    }
    mCoordinator = coordinator;
    if (coordinator != nullptr) {
        connect(coordinator, &PlaybackSyncCoordinator::pendingOfferChanged, this,
                &CoordinatorPickupOffers::update);
        // Queued, so update runs after the destructor has finished, finds mCoordinator null and
        // empties the card.
        connect(coordinator, &QObject::destroyed, this, &CoordinatorPickupOffers::update,
                Qt::QueuedConnection);
    }
    update();
}

bool CoordinatorPickupOffers::hasOffer() const {
    return mCoordinator && mCoordinator->pendingOffer().has_value();
}

void CoordinatorPickupOffers::accept() {
    if (mCoordinator) {
        acceptDetached(mCoordinator);
    }
}

void CoordinatorPickupOffers::decline() {
    if (mCoordinator) {
        mCoordinator->declineOffer();
    }
}

void CoordinatorPickupOffers::update() {
    mCard.setOffer(mCoordinator ? mCoordinator->pendingOffer() : std::nullopt);
    Q_EMIT changed();
}

} // namespace vorrata
