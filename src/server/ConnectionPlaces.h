#pragma once

#include "server/HttpLimits.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorrata {

/** Where a connection is in its life, as far as making room goes. */
enum class ConnectionStage {
    /** Accepted, its TLS handshake not yet done (nor done but for the peer's last flight). */
    Handshake,
    /** Waiting for a request of which no byte has come yet. */
    Waiting,
    /** A request's header or body is arriving, or its answer going out. */
    Request,
    /** The request's handler is at work on another thread (a pairing, say). */
    Handler,
    /** Answered for the last time, and closing (reading away what the peer still sends). */
    Closing,
};

/** One connection's share of ConnectionPlaces. Touched only under the places' lock. */
struct PlaceHolder {
    std::string address;
    size_t held = 0;
    /** Accept order: a smaller number has gone longer without showing a key. */
    uint64_t order = 0;
    /** When it last began to wait on its peer (accepted, or waiting for a request), in order. */
    uint64_t waitingSince = 0;
    bool keyed = false;
    ConnectionStage stage = ConnectionStage::Handshake;
    /** Closed for room: it holds nothing any more, and its close is on its way. */
    bool evicted = false;
    /** Closes the connection from its own thread; empty until the session is running. */
    std::function<void()> close;
    std::list<PlaceHolder*>::iterator inQueue;
    std::list<PlaceHolder*>::iterator inAddress;
};

/**
 * The places of open connections, in all and per peer address. A connection takes one place
 * at accept and gives back what it holds when it goes. When the places are full, a connection
 * that has shown no key gives its place up to the newcomer (see HttpLimits); whoever fills the
 * places with connections that never show a key only ever closes their own. When its address
 * is full, the newcomer takes the place of one of that address that waits on its peer, never
 * of one whose request is being answered. Any thread.
 */
class ConnectionPlaces {
public:
    explicit ConnectionPlaces(const HttpLimits& limits);

    /** Takes the first place, making room when full; false when there is no room to make. */
    bool take(PlaceHolder& holder);
    /** Holds `places` from now on (at least one); false, holding what it held, past a cap. */
    bool resize(PlaceHolder& holder, size_t places);
    /** The connection showed a granted key: one place, never closed for room from now on. */
    void markKeyed(PlaceHolder& holder);
    /** Its TLS handshake is done: it waits for its first request. */
    void markHandshaken(PlaceHolder& holder);
    void setStage(PlaceHolder& holder, ConnectionStage stage);
    /** How to close the connection; called at once when it was closed for room already. */
    void setClose(PlaceHolder& holder, std::function<void()> close);
    void release(PlaceHolder& holder);

private:
    struct Address {
        size_t held = 0;
        /** Its connections without a key, in accept order. */
        std::list<PlaceHolder*> unkeyed;
        /** All its connections. */
        std::list<PlaceHolder*> all;
    };

    PlaceHolder* longestWithoutKey();
    static PlaceHolder* idlestOf(const Address& address);
    void evict(PlaceHolder& holder, std::vector<std::function<void()>>& closes);
    void forget(PlaceHolder& holder);

    std::mutex mMutex;
    uint32_t mTotal;
    uint32_t mPerAddress;
    uint32_t mUnkeyedTotal;
    size_t mHeld = 0;
    size_t mUnkeyedHeld = 0;
    uint64_t mNextOrder = 0;
    std::unordered_map<std::string, Address> mByAddress;
};

/** What one connection holds of ConnectionPlaces; gives it back when it goes. */
class ConnectionTicket {
public:
    ConnectionTicket(std::shared_ptr<ConnectionPlaces> places, std::string address)
        : mPlaces(std::move(places)) {
        mHolder.address = std::move(address);
    }
    ~ConnectionTicket() { mPlaces->release(mHolder); }
    ConnectionTicket(const ConnectionTicket&) = delete;
    ConnectionTicket& operator=(const ConnectionTicket&) = delete;

    /** Takes the first place; false when there is no room. */
    bool take() { return mPlaces->take(mHolder); }
    /** Holds `places` from now on (at least one); false, holding what it held, past a cap. */
    bool resize(size_t places) { return mPlaces->resize(mHolder, places); }
    void markKeyed() { mPlaces->markKeyed(mHolder); }
    void markHandshaken() { mPlaces->markHandshaken(mHolder); }
    void setStage(ConnectionStage stage) { mPlaces->setStage(mHolder, stage); }
    void setClose(std::function<void()> close) { mPlaces->setClose(mHolder, std::move(close)); }

private:
    std::shared_ptr<ConnectionPlaces> mPlaces;
    PlaceHolder mHolder;
};

} // namespace vorrata
