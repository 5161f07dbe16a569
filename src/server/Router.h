#pragma once

#include "server/DeviceKeyCheck.h"
#include "server/HttpRequest.h"
#include "server/HttpResponse.h"
#include "server/RouteTable.h"

#include <array>
#include <functional>
#include <optional>

namespace vorrata {

/** A request that passed its route's admission, with the body read. */
struct RouteRequest {
    const HttpRequest& http;
    const RouteMatch& match;
    /** Granted for keyed routes checked before the body; Refused (unused) otherwise. */
    const KeyCheck& key;
};

/** Which pool runs a handler that does not answer inline. */
enum class WorkLane {
    /** Database writes: pairing, registering, edit batches. */
    Writes,
    /** The whole-library documents: a batch of edits never holds one up. */
    Documents,
};

/** How one route is served. */
struct RouteHandler {
    /**
     * Runs on the connection's thread once the header is read, before any body: a response to
     * refuse the request with (its body then stays unread), or absent to go on. May fill `key`.
     */
    std::function<std::optional<HttpResponse>(const HttpRequest&, const RouteMatch&, KeyCheck&)>
        admit;
    /** Answers the whole request. May throw: the server answers 500 and logs the cause. */
    std::function<HttpResponse(const RouteRequest&)> respond;
    /** Run `respond` on a pool, the one `lane` names, rather than inline. */
    bool onWorkPool = false;
    /**
     * When set, used instead of `respond` for a route that waits on other work without holding
     * a thread: called inline (or on the lane's pool with `onWorkPool`), it must call `reply`
     * exactly once, from any thread, now or later. It may throw only before calling `reply`;
     * the server then answers 500.
     */
    std::function<void(const RouteRequest&, std::function<void(HttpResponse)> reply)> respondLater =
        {};
    /**
     * When set, answers a request that `respond` would answer inline (no body, not on the work
     * pool) in place of both `admit` and `respond`, so the key check and a short answer can
     * share one database read: fills `key` as `admit` does, and a refusal is what it answers.
     * May throw: the server answers 500 and logs the cause.
     */
    std::function<HttpResponse(const HttpRequest&, const RouteMatch&, KeyCheck&)>
        admitAndRespond = {};
    WorkLane lane = WorkLane::Writes;
};

/** The route table's handlers, indexed by route. Filled before the server starts; read-only after.
 */
class Router {
public:
    void add(Route route, RouteHandler handler) {
        mHandlers[static_cast<size_t>(route)] = std::move(handler);
    }
    /** The route's handler; nullptr when none was added (answered 404). */
    [[nodiscard]] const RouteHandler* find(Route route) const {
        const auto& handler = mHandlers[static_cast<size_t>(route)];
        return handler ? &*handler : nullptr;
    }

private:
    std::array<std::optional<RouteHandler>, 12> mHandlers;
};

} // namespace vorrata
