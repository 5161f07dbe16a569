#include "ui/library/LibraryWishlist.h"

#include "base/Detached.h"
#include "base/Log.h"
#include "database/PlaySyncStore.h"
#include "sharing/WishlistRemoteClient.h"
#include "ui/kit/Background.h"
#include "ui/library/LibraryModel.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace vorrata {

LibraryWishlist::LibraryWishlist(LibraryModel& library, QObject* parent)
    : QObject(parent), mLibrary(library) {}

QCoro::Task<WishlistAddOutcome> LibraryWishlist::addToWishlist(SongSearchResult result) {
    if (!onAddWishlist) {
        co_return WishlistAddOutcome{WishlistAddOutcome::Kind::Failed, std::nullopt};
    }
    QPointer<LibraryWishlist> self(this);
    // Held in a variable: GCC 12 destroys temporaries of a co_await expression twice.
    auto adding = onAddWishlist(std::move(result));
    WishlistAddOutcome outcome = co_await std::move(adding);
    if (self && outcome.kind == WishlistAddOutcome::Kind::Added && outcome.item) {
        mLibrary.showWishlistItem(*outcome.item);
    }
    co_return outcome;
}

QCoro::Task<> LibraryWishlist::loadWithLibrary() {
    // The library is held on its own: the wishlist may go while it reads.
    const QPointer<LibraryModel> library(&mLibrary);
    auto reloading = library->reload();
    co_await std::move(reloading);
    if (!library) {
        co_return;
    }
    auto wishes = library->reloadWishlist();
    co_await std::move(wishes);
}

void LibraryWishlist::removeFromWishlist(const std::string& itemId) {
    mLibrary.dropWishlistItem(itemId);
    if (onRemoveWishlist) {
        // The local removal stands whatever the account service answers. The library's roads
        // log as the one library model they make up.
        runDetached(onRemoveWishlist(itemId), "LibraryModel", "wishlist removal failed");
    }
}

void LibraryWishlist::useAccount(std::shared_ptr<WishlistRemoteClient> client, PlaySyncStore& store,
                                 QThreadPool& writerThread) {
    // A failed local write is not the user's concern here: the service holds the list and the
    // next sync brings the row back.
    QThreadPool* thread = &writerThread;
    PlaySyncStore* writer = &store;
    onAddWishlist = [client, thread,
                     writer](SongSearchResult song) -> QCoro::Task<WishlistAddOutcome> {
        auto adding = client->add(std::move(song));
        WishlistAddOutcome outcome = co_await std::move(adding);
        if (outcome.kind == WishlistAddOutcome::Kind::Added && outcome.item) {
            auto saving = Background::run(thread, [writer, item = *outcome.item] {
                try {
                    writer->saveWishlistItem({item});
                } catch (const std::exception&) {
                    logCaught("LibraryWishlist", "storing the added wishlist row failed");
                }
            });
            co_await std::move(saving);
        }
        co_return outcome;
    };
    onRemoveWishlist = [client, thread, writer](std::string id) -> QCoro::Task<> {
        auto deleting = Background::run(thread, [writer, id] {
            try {
                writer->deleteWishlistItem(id);
            } catch (const std::exception&) {
                // The account is still asked to drop it, which is what the other devices see.
                logCaught("LibraryWishlist", "removing wishlist row " + id + " failed");
            }
        });
        co_await std::move(deleting);
        auto removing = client->remove(std::move(id));
        co_await std::move(removing);
    };
    onSearchSongs = [client](std::string query) -> QCoro::Task<std::vector<SongSearchResult>> {
        auto searching = client->search(std::move(query));
        co_return co_await std::move(searching);
    };
}

void LibraryWishlist::startRemoveFromWishlist(const QString& itemId) {
    removeFromWishlist(itemId.toStdString());
}

} // namespace vorrata
