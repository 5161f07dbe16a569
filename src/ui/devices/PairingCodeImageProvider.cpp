#include "ui/devices/PairingCodeImageProvider.h"

#include "ui/devices/DevicesModel.h"

namespace vorrata {

PairingCodeImageProvider::PairingCodeImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image) {}

PairingCodeImageProvider::~PairingCodeImageProvider() {
    if (mFollowed) {
        mFollowed->onPairingPicture = nullptr;
    }
}

void PairingCodeImageProvider::follow(DevicesModel& devices) {
    mFollowed = &devices;
    // Set before the views hear of the change: a view asks for the picture at once.
    devices.onPairingPicture = [this](int generation, const QImage* picture) {
        show(generation, picture);
    };
    const auto& pairing = devices.pairing();
    show(devices.pairingGeneration(), pairing && pairing->qrImage ? &*pairing->qrImage : nullptr);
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
