#include "ui/library/LibraryWishlist.h"

#include "base/Log.h"
#include "ui/library/LibraryModel.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace vorrata {
namespace {

// Runs a hook's task to its end; the caller does not wait for it and its failure stays here.
QCoro::Task<> runDetached(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (const std::exception& error) {
        // The library's roads log as the one library model they make up.
        log("LibraryModel", std::string("wishlist removal failed: ") + error.what());
    }
}

} // namespace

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

void LibraryWishlist::removeFromWishlist(const std::string& itemId) {
    mLibrary.dropWishlistItem(itemId);
    if (onRemoveWishlist) {
        // The local removal stands whatever the account service answers.
        runDetached(onRemoveWishlist(itemId));
    }
}

void LibraryWishlist::startRemoveFromWishlist(const QString& itemId) {
    removeFromWishlist(itemId.toStdString());
}

} // namespace vorrata
