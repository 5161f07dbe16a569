#pragma once

#include "ui/nowplaying/BroadcastCardModel.h"
#include "ui/nowplaying/PickupOffers.h"

#include <QtQml/qqml.h>

namespace vorrata::test {

/** A broadcast card's model that QML tests fill and whose take-overs and dismissals they count. */
class BroadcastCardStage : public BroadcastCardModel {
    Q_OBJECT
    Q_PROPERTY(int takeOvers MEMBER mTakeOvers NOTIFY countsChanged)
    Q_PROPERTY(int dismissals MEMBER mDismissals NOTIFY countsChanged)

public:
    explicit BroadcastCardStage(QObject* parent = nullptr) : BroadcastCardModel(parent) {
        onTakeOver = [this] {
            ++mTakeOvers;
            Q_EMIT countsChanged();
        };
        onDismiss = [this] {
            ++mDismissals;
            Q_EMIT countsChanged();
        };
    }

    /** Shows an offer of a song ("" for none) from a device ("" for an unnamed one). */
    Q_INVOKABLE void show(bool playing, const QString& device, const QString& title) {
        PickupOffer offer;
        offer.session.sessionId = "S";
        offer.session.isPlaying = playing;
        if (!title.isEmpty()) {
            Track track{};
            track.id = "a";
            track.title = title.toStdString();
            track.artistName = "Artist";
            offer.track = track;
        }
        if (!device.isEmpty()) {
            offer.sourceDeviceName = device.toStdString();
        }
        setOffer(offer);
    }

Q_SIGNALS:
    void countsChanged();

private:
    int mTakeOvers = 0;
    int mDismissals = 0;
};

/** Pick-up offers that QML tests make appear and go, as the sync coordinator does. */
class OffersStage : public PickupOffers {
    Q_OBJECT
    Q_PROPERTY(bool pending READ hasOffer WRITE setPending NOTIFY changed)

public:
    using PickupOffers::PickupOffers;

    [[nodiscard]] bool hasOffer() const override { return mPending; }
    void accept() override { setPending(false); }
    void decline() override { setPending(false); }
    void setPending(bool pending) {
        if (pending != mPending) {
            mPending = pending;
            Q_EMIT changed();
        }
    }

private:
    bool mPending = false;
};

} // namespace vorrata::test
