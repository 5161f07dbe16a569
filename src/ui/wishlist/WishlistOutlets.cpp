/*
 * Builds and holds the functions through which the wishlist screens open shops and play previews.
 * onlineShop and catalogPreviews only bundle closures, so nothing is fetched until a screen calls
 * one. The closures hold the transport by plain pointer, the services by copy and the player
 * weakly.
 */
#include "ui/wishlist/WishlistOutlets.h"

#include "audio/PulseOutput.h"
#include "playback/Player.h"
#include "sharing/WishlistLinks.h"
#include "ui/wishlist/PreviewPlayer.h"

#include <QPointer>

#include <utility>

namespace vorrata {

namespace {

// The song's store page once the catalogue answers (or the store's search), then opened; the
// row may be gone by then.
QCoro::Task<> openStorePage(HttpTransport* transport, OnlineServices services, WishlistItem item,
                            std::function<void(const QUrl&)> open) {
    // Item and open are taken by value, so they live in the coroutine's frame through the wait.
    auto finding =
        WishlistLinks::storeURL(*transport, services, item.title, item.artist, item.album);
    const QUrl page = co_await std::move(finding);
    open(page);
}

} // namespace

WishlistOutlets::WishlistOutlets(QObject* parent) : QObject(parent) {}

WishlistOutlets::WishlistOutlets(Shop shop, Previews previews, QObject* parent)
    : QObject(parent), mShop(std::move(shop)), mPreviews(std::move(previews)) {}

void WishlistOutlets::setShop(Shop shop) {
    // No signal is needed: WishlistScreenModel reads the shop afresh at every click.
    mShop = std::move(shop);
}

void WishlistOutlets::setPreviews(Previews previews) {
    mPreviews = std::move(previews);
    emit previewsChanged();
}

WishlistOutlets::Shop WishlistOutlets::onlineShop(HttpTransport& transport, OnlineServices services,
                                                  std::function<void(const QUrl&)> open) {
    Shop shop;
    shop.openArtistPlatform = [services, open](const WishlistItem& item) {
        open(WishlistLinks::artistPlatformSearchURL(services, item.title, item.artist));
    };
    shop.openStore = [transport = &transport, services, open](const WishlistItem& item) {
        // The returned task is dropped on purpose; a QCoro task runs on without its handle.
        openStorePage(transport, services, item, open);
    };
    return shop;
}

WishlistOutlets::Previews WishlistOutlets::catalogPreviews(HttpTransport& transport,
                                                           OnlineServices services,
                                                           Player* player) {
    Previews previews;
    // The output is made by a function that PreviewPlayer calls only once the clip has been
    // opened, so a failed download never creates one.
    previews.play = [transport = &transport, loopback = services.allowLoopbackHttp](QUrl url,
                                                                                    float volume) {
        return std::make_unique<PreviewPlayer>(*transport, loopback, std::move(url), volume,
                                               [] { return std::make_unique<PulseOutput>(); });
    };
    // Gives an object even when the player is gone; its exists then answers false and its volume
    // 1.
    previews.main = [player = QPointer<Player>(player)]() -> std::shared_ptr<MainPlayback> {
        return std::make_shared<PlayerPlayback>(player.data());
    };
    // The connection lives as long as context, so the watching screen ends it by destroying that
    // object.
    previews.watchMain = [player = QPointer<Player>(player)](QObject* context,
                                                             std::function<void()> changed) {
        if (player) {
            QObject::connect(player.data(), &Player::isPlayingChanged, context, std::move(changed));
        }
    };
    previews.lookUp = [transport = &transport,
                       services](const WishlistItem& item) -> SongPreview::Resolver {
        // Title, artist and album are copied because the resolver may run after the item reference
        // has expired.
        return [transport, services, title = item.title, artist = item.artist, album = item.album] {
            return WishlistLinks::previewURL(*transport, services, title, artist, album);
        };
    };
    previews.allowLoopbackHttp = services.allowLoopbackHttp;
    return previews;
}

} // namespace vorrata
