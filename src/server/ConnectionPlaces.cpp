#include "server/ConnectionPlaces.h"

#include <algorithm>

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
        // A full address gives up its oldest connection still in its handshake: idle
        // connections of other programs behind the same address (a NAT, the phone's own
        // apps) keep no phone with a key out.
        while (known != mByAddress.end() && known->second.held + 1 > mPerAddress) {
            PlaceHolder* victim = oldestInHandshake(known->second);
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
            holder.held = 1;
            ++mHeld;
            ++mUnkeyedHeld;
            ++address.held;
            holder.inQueue = address.unkeyed.insert(address.unkeyed.end(), &holder);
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
    holder.handshaken = true;
}

void ConnectionPlaces::setAnswering(PlaceHolder& holder, bool answering) {
    std::lock_guard lock(mMutex);
    holder.answering = answering;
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
        auto first = std::find_if(address.unkeyed.begin(), address.unkeyed.end(),
                                  [](const PlaceHolder* h) { return !h->answering; });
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

PlaceHolder* ConnectionPlaces::oldestInHandshake(const Address& address) {
    auto first = std::find_if(address.unkeyed.begin(), address.unkeyed.end(),
                              [](const PlaceHolder* h) { return !h->handshaken; });
    return first == address.unkeyed.end() ? nullptr : *first;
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
    holder.held = 0;
    if (address.held == 0) {
        mByAddress.erase(found);
    }
}

} // namespace vorrata
