#pragma once

#include <chrono>
#include <cstdint>

namespace vorrata {

/** Limits on what a request may carry; a request past one is answered and its connection closed. */
struct HttpLimits {
    /** Start line and fields together; past it: 431. */
    uint32_t headerBytes = 81'920;
    /** Past it: 431. */
    uint32_t headerFields = 1'000;
    /** Past it: 413. */
    uint64_t bodyBytes = 64 * 1024;
    /**
     * What is kept of the body of an edits upload, which has no cap of its own: a phone's
     * outbox of any size is taken, the route settles the edits of its head and the phone sends
     * the rest again in its next upload. The rest is read as it comes (its JSON nesting
     * checked, nothing built) and let go, so taking it costs this much memory and its time on
     * the wire; a body that nests deeper than any JSON read here is answered 400 before the
     * rest is read. The body's time (HttpTimeouts::body) runs afresh with each piece of it.
     */
    uint64_t editsHeadBytes = 16 * 1024 * 1024;
    /**
     * Open connections in all and from one peer address. A connection past the cap of its
     * address takes the place of the one of that address that has waited longest on its peer:
     * first one without a key (in its TLS handshake, waiting for a request or sending one),
     * then a paired device's between two requests; never one whose request is being answered.
     * With none such it is closed at accept, before any TLS. When all places are taken, a new
     * connection takes the place of one that has shown no device key yet (handshaking, or
     * waiting for its first request), from the address holding the most such connections, the
     * one of them accepted first; a connection with a key is never closed for room, and
     * `keyedPlaces` of the places are kept for connections with a key. Before a connection has
     * shown a device key, every `preKeySlotBytes` its header buffer (or an unkeyed body) grows to
     * takes one more place under both caps; a growth past a cap is answered 503 and closes the
     * connection.
     */
    uint32_t connections = 512;
    uint32_t connectionsPerAddress = 64;
    uint32_t keyedPlaces = 128;
    uint32_t preKeySlotBytes = 32 * 1024;
};

/** How long a connection may take over each stage before it is closed. */
struct HttpTimeouts {
    std::chrono::milliseconds handshake{10'000};
    /** From a request's first byte to the end of its header. */
    std::chrono::milliseconds header{30'000};
    /** A request's body; for one of any size (an edits upload), each of its pieces. */
    std::chrono::milliseconds body{60'000};
    /** Waiting for the next request on a kept-alive connection (and for the first one). */
    std::chrono::milliseconds idle{60'000};
    /** One write that makes no progress. */
    std::chrono::milliseconds write{60'000};
    /** The TLS close at the end of a connection. */
    std::chrono::milliseconds tlsShutdown{500};
};

} // namespace vorrata
