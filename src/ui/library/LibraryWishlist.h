#pragma once

#include "database/WishlistAddOutcome.h"
#include "library/SongSearchResult.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QThreadPool;

namespace vorrata {

class LibraryModel;
class PlaySyncStore;
class WishlistRemoteClient;

/**
 * The wishlist's changes: an added or removed item shows in the library snapshot's wishlist at
 * once and goes to the account through the hooks the application sets once the library could be
 * opened for writing. Without them an add fails and a removal stays local.
 *
 * Main thread only.
 */
class LibraryWishlist final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one wishlist.")

public:
    /** Changes shown in `library`, which must outlive the wishlist. */
    explicit LibraryWishlist(LibraryModel& library, QObject* parent = nullptr);

    /** The library snapshot whose wishlist this changes. */
    [[nodiscard]] LibraryModel& library() const noexcept { return mLibrary; }

    /**
     * Sets the hooks to the account's wishlist through `client`, keeping the library's own rows
     * in `store` alike on `writerThread` (the store's one writing thread). `store` and
     * `writerThread` must outlive the wishlist.
     */
    void useAccount(std::shared_ptr<WishlistRemoteClient> client, PlaySyncStore& store,
                    QThreadPool& writerThread);

    std::function<QCoro::Task<>(std::string)> onRemoveWishlist;
    std::function<QCoro::Task<std::vector<SongSearchResult>>(std::string)> onSearchSongs;
    std::function<QCoro::Task<WishlistAddOutcome>(SongSearchResult)> onAddWishlist;

    /** Through onAddWishlist; an added item goes to the front unless listed already. */
    QCoro::Task<WishlistAddOutcome> addToWishlist(SongSearchResult result);
    /**
     * The first reading: the library, then its stored wishlist. The stored wishlist is read
     * once here; afterwards only its changes bring it in again.
     */
    QCoro::Task<> loadWithLibrary();
    /** Removes the item at once and tells onRemoveWishlist without waiting. */
    void removeFromWishlist(const std::string& itemId);
    /** removeFromWishlist for views. */
    Q_INVOKABLE void startRemoveFromWishlist(const QString& itemId);

private:
    LibraryModel& mLibrary;
};

} // namespace vorrata
