#include "ui/devices/PairingCodeImageProvider.h"

#include "ui/devices/DevicesModel.h"

namespace vorrata {

PairingCodeImageProvider::PairingCodeImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image) {}

void PairingCodeImageProvider::follow(DevicesModel& devices) {
    const auto update = [this, model = &devices] {
        const auto& pairing = model->pairing();
        show(model->pairingGeneration(),
             pairing && pairing->qrImage ? &*pairing->qrImage : nullptr);
    };
    QObject::connect(&devices, &DevicesModel::pairingChanged, this, update);
    QObject::connect(&devices, &DevicesModel::pairingGenerationChanged, this, update);
    update();
}

void PairingCodeImageProvider::show(int generation, const QImage* image) {
    const std::lock_guard lock(mMutex);
    mGeneration = generation;
    mImage = image != nullptr ? *image : QImage();
}

QImage PairingCodeImageProvider::requestImage(const QString& id, QSize* size,
                                              const QSize& requestedSize) {
    // The picture is scaled by the view without smoothing; the request's size is not used.
    Q_UNUSED(requestedSize);
    bool number = false;
    const int generation = id.toInt(&number);
    QImage image;
    {
        const std::lock_guard lock(mMutex);
        if (number && generation == mGeneration) {
            image = mImage;
        }
    }
    if (size != nullptr) {
        *size = image.size();
    }
    return image;
}

} // namespace vorrata
