#pragma once

#include <QObject>

namespace vorrata {

/**
 * Where the now-playing panel learns of a playback offer from another device: whether one is
 * pending, and the two answers. The sync side implements it; `changed` fires whenever
 * `hasOffer` may differ. Main thread only.
 */
class PickupOffers : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] virtual bool hasOffer() const = 0;
    /** Takes the offer over; may finish later, after which `hasOffer` turns false. */
    virtual void accept() = 0;
    virtual void decline() = 0;

signals:
    void changed();
};

} // namespace vorrata
