#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickImageProvider>

#include <mutex>

namespace vorrata {

class DevicesModel;

/**
 * Serves the shown ticket's QR picture to the views as "image://pairing/<number>", the number
 * being the model's pairingPicture, so the pair link itself never leaves C++. Any other number
 * gives no picture. The model is followed on the main thread; the views may ask from any
 * thread.
 */
class PairingCodeImageProvider final : public QQuickImageProvider {
public:
    static constexpr const char* kName = "pairing";

    PairingCodeImageProvider();
    ~PairingCodeImageProvider() override;

    /**
     * Keeps the picture of `devices`' shown ticket, now and after every change (the model
     * must not outlive the provider while followed, or the provider ends it first).
     */
    void follow(DevicesModel& devices);
    /** The picture for `number`, or none; when `image` is null there is none. */
    void show(int number, const QImage* image);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    QPointer<DevicesModel> mFollowed;
    std::mutex mMutex;
    int mNumber = -1;
    QImage mImage;
};

} // namespace vorrata
