#pragma once

#include "database/WishlistItem.h"
#include "net/OnlineServices.h"
#include "ui/wishlist/SongPreview.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace vorrata {

class HttpTransport;
class Player;

/**
 * Where the wishlist screens' buy buttons and previews go out: the application makes one over
 * the store and the catalogue and hands it to each screen, the screenshot tool gives its own
 * previews. A screen without one opens nothing and plays no preview. Main thread only.
 */
class WishlistOutlets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the wishlist's outlets.")

public:
    /** Where the buy buttons send a wished song; empty functions open nothing. */
    struct Shop {
        std::function<void(const WishlistItem&)> openArtistPlatform;
        std::function<void(const WishlistItem&)> openStore;
    };

    /** How the screens play previews. */
    struct Previews {
        /** Starts a clip; empty plays none (every preview ends at once). */
        SongPreview::PlaybackFactory play;
        /** The main playback a preview holds paused; may give null. */
        std::function<std::shared_ptr<MainPlayback>()> main;
        /** Calls `changed` in `context` whenever the main playback starts or pauses. */
        std::function<void(QObject* context, std::function<void()> changed)> watchMain;
        /**
         * Finds a wished song's clip (the catalogue look-up); empty finds none, so a wished
         * song's preview ends as soon as it starts.
         */
        std::function<SongPreview::Resolver(const WishlistItem&)> lookUp;
        /** Plain http clips from loopback addresses (tests and their fakes). */
        bool allowLoopbackHttp = false;
    };

    explicit WishlistOutlets(QObject* parent = nullptr);
    WishlistOutlets(Shop shop, Previews previews, QObject* parent = nullptr);

    [[nodiscard]] const Shop& shop() const noexcept { return mShop; }
    void setShop(Shop shop);
    [[nodiscard]] const Previews& previews() const noexcept { return mPreviews; }
    /** The previews from now on; the screens holding this watch the new main playback. */
    void setPreviews(Previews previews);

    /**
     * The buy buttons of the program: the artist platform's search, and the store's page of
     * the song once the catalogue answers (or the store's search), each opened with `open`.
     * `transport` must outlive the shop.
     */
    [[nodiscard]] static Shop onlineShop(HttpTransport& transport, OnlineServices services,
                                         std::function<void(const QUrl&)> open);
    /**
     * The previews of the program: clips fetched through `transport` and played on the sound
     * server, holding `player` paused; a wished song's clip is the catalogue's, found when its
     * preview is asked for. `transport` must outlive the previews.
     */
    [[nodiscard]] static Previews catalogPreviews(HttpTransport& transport, OnlineServices services,
                                                  Player* player);

signals:
    void previewsChanged();

private:
    Shop mShop;
    Previews mPreviews;
};

} // namespace vorrata
