#include "server/ConnectionPlaces.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace vorrata {

ConnectionPlaces::ConnectionPlaces(const HttpLimits& limits)
    : mTotal(std::max<uint32_t>(1, limits.connections)),
      mPerAddress(std::max<uint32_t>(1, limits.connectionsPerAddress)),
      mUnkeyedTotal(mTotal - std::min<uint32_t>(limits.keyedPlaces, mTotal - 1)) {}

bool ConnectionPlaces::take(PlaceHolder& holder) {
    std::vector<std::function<void()>> closes;
    bool taken = false;
    {
        std::lock_guard lock(mMutex);
        auto known = mByAddress.find(holder.address);
        // A full address gives up the connection of it that waits on its peer (see idlestOf):
        // idle connections of other programs behind the same address (a NAT, the phone's own
        // apps) keep no phone out, and no answer under way is cut short.
        while (known != mByAddress.end() && known->second.held + 1 > mPerAddress) {
            PlaceHolder* victim = idlestOf(known->second);
            if (!victim) {
                break;
            }
            evict(*victim, closes);
            known = mByAddress.find(holder.address);
        }
        if (known == mByAddress.end() || known->second.held + 1 <= mPerAddress) {
            while (mHeld + 1 > mTotal || mUnkeyedHeld + 1 > mUnkeyedTotal) {
                PlaceHolder* victim = longestWithoutKey();
                if (!victim) {
                    break;
                }
                evict(*victim, closes);
            }
            taken = mHeld + 1 <= mTotal && mUnkeyedHeld + 1 <= mUnkeyedTotal;
        }
        if (taken) {
            // Looked up again: making room may have emptied (and dropped) this address.
            Address& address = mByAddress[holder.address];
            holder.order = mNextOrder++;
            holder.waitingSince = holder.order;
            holder.held = 1;
            ++mHeld;
            ++mUnkeyedHeld;
            ++address.held;
            holder.inQueue = address.unkeyed.insert(address.unkeyed.end(), &holder);
            holder.inAddress = address.all.insert(address.all.end(), &holder);
        }
    }
    for (auto& close : closes) {
        close();
    }
    return taken;
}

bool ConnectionPlaces::resize(PlaceHolder& holder, size_t places) {
    places = std::max<size_t>(1, places);
    std::lock_guard lock(mMutex);
    if (holder.evicted || holder.held == 0) {
        return false;
    }
    if (places == holder.held) {
        return true;
    }
    Address& address = mByAddress[holder.address];
    if (places > holder.held) {
        size_t more = places - holder.held;
        if (mHeld + more > mTotal || address.held + more > mPerAddress ||
            (!holder.keyed && mUnkeyedHeld + more > mUnkeyedTotal)) {
            return false;
        }
    }
    mHeld = mHeld - holder.held + places;
    address.held = address.held - holder.held + places;
    if (!holder.keyed) {
        mUnkeyedHeld = mUnkeyedHeld - holder.held + places;
    }
    holder.held = places;
    return true;
}

void ConnectionPlaces::markKeyed(PlaceHolder& holder) {
    std::lock_guard lock(mMutex);
    if (holder.evicted || holder.held == 0 || holder.keyed) {
        return;
    }
    Address& address = mByAddress[holder.address];
    address.unkeyed.erase(holder.inQueue);
    mUnkeyedHeld -= holder.held;
    mHeld = mHeld - holder.held + 1;
    address.held = address.held - holder.held + 1;
    holder.held = 1;
    holder.keyed = true;
}

void ConnectionPlaces::markHandshaken(PlaceHolder& holder) {
    std::lock_guard lock(mMutex);
    // Told twice in TLS 1.3 (the server's Finished, then the peer's), by when the connection
    // may be reading its first request.
    if (holder.stage == ConnectionStage::Handshake) {
        holder.stage = ConnectionStage::Waiting;
        holder.waitingSince = mNextOrder++;
    }
}

void ConnectionPlaces::setStage(PlaceHolder& holder, ConnectionStage stage) {
    std::lock_guard lock(mMutex);
    bool startsWaiting = stage == ConnectionStage::Waiting || stage == ConnectionStage::Closing;
    if (startsWaiting && holder.stage != stage) {
        holder.waitingSince = mNextOrder++;
    }
    holder.stage = stage;
}

void ConnectionPlaces::setClose(PlaceHolder& holder, std::function<void()> close) {
    {
        std::lock_guard lock(mMutex);
        if (!holder.evicted) {
            holder.close = std::move(close);
            return;
        }
    }
    close();
}

void ConnectionPlaces::release(PlaceHolder& holder) {
    std::lock_guard lock(mMutex);
    if (holder.evicted || holder.held == 0) {
        return;
    }
    forget(holder);
}

// The address with the most connections without a key gives up the one of them that was
// accepted first (and is not being answered): a crowd of connections from a few addresses
// pays for the room, not the one phone among them.
PlaceHolder* ConnectionPlaces::longestWithoutKey() {
    PlaceHolder* chosen = nullptr;
    size_t chosenCount = 0;
    for (auto& [name, address] : mByAddress) {
        auto first =
            std::find_if(address.unkeyed.begin(), address.unkeyed.end(),
                         [](const PlaceHolder* h) { return h->stage != ConnectionStage::Handler; });
        if (first == address.unkeyed.end()) {
            continue;
        }
        size_t count = address.unkeyed.size();
        if (!chosen || count > chosenCount ||
            (count == chosenCount && (*first)->order < chosen->order)) {
            chosen = *first;
            chosenCount = count;
        }
    }
    return chosen;
}

// The connection of an address that has waited longest on its peer (since its accept, its
// handshake or its last answer): first one without a key, whatever it waits for (its
// handshake, a request, the rest of one), then a paired device's between two requests. A
// connection whose handler is at work (a pairing, a song being converted) and a paired
// device's request (a song on its way) are never chosen. By age alone, not by stage: a phone's
// new connection is the youngest, even while its handshake is slow to come.
PlaceHolder* ConnectionPlaces::idlestOf(const Address& address) {
    auto rank = [](const PlaceHolder& h) -> std::optional<std::pair<int, uint64_t>> {
        switch (h.stage) {
        case ConnectionStage::Handshake:
        case ConnectionStage::Waiting:
        case ConnectionStage::Closing:
            return std::pair(h.keyed ? 1 : 0, h.waitingSince);
        case ConnectionStage::Request:
            if (h.keyed) {
                return std::nullopt;
            }
            return std::pair(0, h.waitingSince);
        case ConnectionStage::Handler:
            break;
        }
        return std::nullopt;
    };
    PlaceHolder* chosen = nullptr;
    std::pair<int, uint64_t> chosenRank;
    for (PlaceHolder* holder : address.all) {
        auto found = rank(*holder);
        if (found && (!chosen || *found < chosenRank)) {
            chosen = holder;
            chosenRank = *found;
        }
    }
    return chosen;
}

void ConnectionPlaces::evict(PlaceHolder& holder, std::vector<std::function<void()>>& closes) {
    forget(holder);
    holder.evicted = true;
    if (holder.close) {
        closes.push_back(std::move(holder.close));
    }
}

void ConnectionPlaces::forget(PlaceHolder& holder) {
    auto found = mByAddress.find(holder.address);
    Address& address = found->second;
    mHeld -= holder.held;
    address.held -= holder.held;
    if (!holder.keyed) {
        mUnkeyedHeld -= holder.held;
        address.unkeyed.erase(holder.inQueue);
    }
    address.all.erase(holder.inAddress);
    holder.held = 0;
    if (address.held == 0) {
        mByAddress.erase(found);
    }
}

} // namespace vorrata
