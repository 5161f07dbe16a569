/*
 * Turns a route's key rule into an admission step: admitKeyed finds which device the key must
 * belong to, has DeviceKeyCheck judge the authorization field, and maps a refusal to an empty 403
 * or 503. keyAdmission wraps this as the function a RouteHandler holds.
 */
#include "server/RouteDependencies.h"

#include "server/RouteTable.h"

namespace vorrata {

HttpResponse keyCheckResponse(const KeyCheck& check) {
    return HttpResponse::empty(check.outcome == KeyCheck::Outcome::Unavailable ? 503 : 403);
}

std::optional<HttpResponse> admitKeyed(DeviceKeyReader& keys, const HttpRequest& request,
                                       const RouteMatch& match, KeyCheck& key) {
    std::optional<std::string> deviceId;
    switch (RouteTable::keyDevice(match.route)) {
    case KeyDevice::PathParameter:
        deviceId = RouteTable::decodeComponent(match.rawParameter);
        break;
    case KeyDevice::QueryParameter:
        // Stays absent when the query has no such parameter, just as for a route that takes any
        // device's key.
        deviceId = RouteTable::queryValue(match.rawQuery, "deviceId");
        break;
    default:
        break;
    }
    static const KeyPermissions kSync{KeyPermission::Sync};
    key = DeviceKeyCheck::check(request.field("authorization"), deviceId, kSync, keys);
    if (key.outcome != KeyCheck::Outcome::Granted) {
        return keyCheckResponse(key);
    }
    return std::nullopt;
}

// Captures the address of the RouteReads, not of `dependencies`: the latter may go, but the
// RouteReads must outlive the returned function.
RouteAdmission keyAdmission(const RouteDependencies& dependencies) {
    // The key reader is looked up at each request: a test may point it elsewhere meanwhile.
    return [reads = &dependencies.reads](const HttpRequest& request, const RouteMatch& match,
                                         KeyCheck& key) {
        return admitKeyed(*reads->keys, request, match, key);
    };
}

} // namespace vorrata
