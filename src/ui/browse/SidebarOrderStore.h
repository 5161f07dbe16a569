#pragma once

#include "ui/kit/SidebarOrder.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorrata {

class UserDefaults;

/**
 * The user's order of one sidebar list (playlists or devices), kept as ids under `key` in the
 * user defaults and merged with the live list each time it is drawn: unsaved pinned ids
 * first, then the saved order, then unsaved others. Read from the defaults once, when made;
 * every assignment of `savedOrder` rewrites the key, and only a change notifies. Main thread.
 */
class SidebarOrderStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(QStringList savedOrder READ savedOrderList NOTIFY savedOrderChanged FINAL)

public:
    static constexpr const char* kPlaylistKey = "sidebarPlaylistOrder";
    static constexpr const char* kDeviceKey = "sidebarDeviceOrder";

    SidebarOrderStore(std::string key, UserDefaults& defaults,
                      SidebarOrder::PinTest pinsUnsavedToTop, QObject* parent = nullptr);

    /** The playlists' store: "auto_" playlists that were never arranged go to the top. */
    [[nodiscard]] static SidebarOrderStore* makePlaylistStore(UserDefaults& defaults,
                                                              QObject* parent = nullptr);

    [[nodiscard]] const std::vector<std::string>& savedOrder() const noexcept {
        return mSavedOrder;
    }
    /** Stores and writes `order`; notifies only when it differs from the saved one. */
    void setSavedOrder(std::vector<std::string> order);

    /** The ids in display order (each id of `ids` once per occurrence). */
    [[nodiscard]] std::vector<std::string> orderedIds(const std::vector<std::string>& ids) const;
    Q_INVOKABLE QStringList orderedIds(const QStringList& ids) const;

    /** `items` in display order; two items with one id both show the first of them. */
    template <typename Item, typename IdOf>
    [[nodiscard]] std::vector<Item> ordered(const std::vector<Item>& items, IdOf idOf) const {
        std::unordered_map<std::string, const Item*> byId;
        std::vector<std::string> ids;
        ids.reserve(items.size());
        for (const Item& item : items) {
            std::string id(idOf(item));
            byId.emplace(id, &item);
            ids.push_back(std::move(id));
        }
        std::vector<Item> result;
        result.reserve(items.size());
        for (const std::string& id : orderedIds(ids)) {
            if (const auto found = byId.find(id); found != byId.end()) {
                result.push_back(*found->second);
            }
        }
        return result;
    }

signals:
    void savedOrderChanged();

private:
    [[nodiscard]] QStringList savedOrderList() const;
    void writeSavedOrder(std::vector<std::string> order);

    std::string mKey;
    UserDefaults& mDefaults;
    SidebarOrder::PinTest mPin;
    std::vector<std::string> mSavedOrder;
};

} // namespace vorrata
