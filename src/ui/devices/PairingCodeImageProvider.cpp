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
    devices.onPairingPicture = [this](int number, const QImage* picture) { show(number, picture); };
    const auto& pairing = devices.pairing();
    show(devices.pairingPicture(), pairing && pairing->qrImage ? &*pairing->qrImage : nullptr);
}

void PairingCodeImageProvider::show(int number, const QImage* image) {
    const std::lock_guard lock(mMutex);
    mNumber = number;
    mImage = image != nullptr ? *image : QImage();
}

QImage PairingCodeImageProvider::requestImage(const QString& id, QSize* size,
                                              const QSize& requestedSize) {
    // The picture is scaled by the view without smoothing; the request's size is not used.
    Q_UNUSED(requestedSize);
    bool isNumber = false;
    const int number = id.toInt(&isNumber);
    QImage image;
    {
        const std::lock_guard lock(mMutex);
        if (isNumber && number == mNumber) {
            image = mImage;
        }
    }
    if (size != nullptr) {
        *size = image.size();
    }
    return image;
}

} // namespace vorrata
