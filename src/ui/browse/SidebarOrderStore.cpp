/*
 * Holds one saved list order in memory, mirrors it to the user defaults, and merges it with the
 * ids that are live at the moment of asking. Saving goes through a single writer, while ordering
 * only reads, so drawing a list never alters what is stored.
 */
#include "ui/browse/SidebarOrderStore.h"

#include "base/UserDefaults.h"

namespace vorrata {

// mSavedOrder is loaded through mKey, not `key`, which has been moved from by then; mKey must
// therefore stay declared before it.
SidebarOrderStore::SidebarOrderStore(std::string key, UserDefaults& defaults,
                                     SidebarOrder::PinTest pinsUnsavedToTop, QObject* parent)
    : QObject(parent), mKey(std::move(key)), mDefaults(defaults), mPin(std::move(pinsUnsavedToTop)),
      mSavedOrder(defaults.stringArray(mKey)) {
    // Calling an empty std::function throws, so a missing test becomes one that pins nothing.
    if (!mPin) {
        mPin = [](const std::string&) { return false; };
    }
}

// With no parent the caller owns the result, as SidebarModel does through a unique_ptr.
SidebarOrderStore* SidebarOrderStore::makePlaylistStore(UserDefaults& defaults, QObject* parent) {
    return new SidebarOrderStore(
        kPlaylistKey, defaults,
        [](const std::string& id) { return PlaylistSidebarOrder::pinsAutoPlaylists(id); }, parent);
}

void SidebarOrderStore::setSavedOrder(std::vector<std::string> order) {
    // The defaults are written even when nothing changed: a drop always records the order shown.
    const bool changed = order != mSavedOrder;
    // `order` is moved away here, so the comparison has to come first.
    writeSavedOrder(std::move(order));
    if (changed) {
        emit savedOrderChanged();
    }
}

void SidebarOrderStore::writeSavedOrder(std::vector<std::string> order) {
    mSavedOrder = std::move(order);
    mDefaults.setStringArray(mKey, mSavedOrder);
}

std::vector<std::string> SidebarOrderStore::orderedIds(const std::vector<std::string>& ids) const {
    return SidebarOrder::ordered(ids, mSavedOrder, mPin);
}

QStringList SidebarOrderStore::orderedIds(const QStringList& ids) const {
    std::vector<std::string> plain;
    plain.reserve(static_cast<size_t>(ids.size()));
    for (const QString& id : ids) {
        plain.push_back(id.toStdString());
    }
    QStringList result;
    for (const std::string& id : orderedIds(plain)) {
        result.push_back(QString::fromStdString(id));
    }
    return result;
}

QStringList SidebarOrderStore::savedOrderList() const {
    QStringList result;
    for (const std::string& id : mSavedOrder) {
        result.push_back(QString::fromStdString(id));
    }
    return result;
}

} // namespace vorrata
