#pragma once

#include "server/DeviceKeyCheck.h"
#include "server/HttpRequest.h"
#include "server/HttpResponse.h"
#include "server/RouteTable.h"

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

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
    /** Database writes (pairing, registering, edit batches) and the reads a file waits on. */
    Writes,
    /** The whole-library documents: a batch of edits never holds one up. */
    Documents,
};

/**
 * Runs on the connection's thread once the header is read, before any body: a response to
 * refuse the request with (its body then stays unread), or absent to go on. May fill `key`.
 */
using RouteAdmission =
    std::function<std::optional<HttpResponse>(const HttpRequest&, const RouteMatch&, KeyCheck&)>;

/** Answers the whole request. May throw: the server answers 500 and logs the cause. */
using RouteResponder = std::function<HttpResponse(const RouteRequest&)>;

/** Answers on the connection's thread. */
struct AnswerInline {
    RouteResponder respond;
};

/** Answers on the pool `lane` names, so the connection's thread goes on meanwhile. */
struct AnswerOnPool {
    RouteResponder respond;
    WorkLane lane = WorkLane::Writes;
};

/**
 * For a route that waits on other work without holding a thread: `respond` is called inline,
 * or on the pool `pool` names when set, and must call `reply` exactly once, from any thread,
 * now or later. It may throw only before calling `reply`; the server then answers 500. An
 * answer given before `respond` returns goes straight to the connection.
 */
struct AnswerLater {
    std::function<void(const RouteRequest&, std::function<void(HttpResponse)> reply)> respond;
    std::optional<WorkLane> pool;
};

/**
 * Answers inline, with the key check and a short answer sharing one database read: for a
 * request without a body, `admitAndRespond` stands in for both the route's admission and
 * `respond`; it fills `key` as the admission does, and a refusal is what it answers. A
 * request with a body goes through the admission and then `respond`. Either may throw: the
 * server answers 500 and logs the cause.
 */
struct AnswerWithKeyRead {
    std::function<HttpResponse(const HttpRequest&, const RouteMatch&, KeyCheck&)> admitAndRespond;
    RouteResponder respond;
};

/** How one route is served: its admission, and which of the kinds of answer it gives. */
struct RouteHandler {
    RouteAdmission admit;
    std::variant<AnswerInline, AnswerOnPool, AnswerLater, AnswerWithKeyRead> answer;
};

/** The route table's handlers, indexed by route. Filled before the server starts; read-only after.
 */
class Router {
public:
    /**
     * Sets the route's handler. Throws std::out_of_range for a value that is not a route
     * (cast from a number), which has no place in the table.
     */
    void add(Route route, RouteHandler handler) {
        if (!isKnownRoute(route)) {
            throw std::out_of_range("no route numbered " +
                                    std::to_string(static_cast<unsigned>(route)));
        }
        mHandlers[static_cast<size_t>(route)] = std::move(handler);
    }
    /** The route's handler; nullptr when none was added or `route` is not one (answered 404). */
    [[nodiscard]] const RouteHandler* find(Route route) const noexcept {
        if (!isKnownRoute(route)) {
            return nullptr;
        }
        const auto& handler = mHandlers[static_cast<size_t>(route)];
        return handler ? &*handler : nullptr;
    }

private:
    std::array<std::optional<RouteHandler>, kRouteCount> mHandlers;
};

} // namespace vorrata
