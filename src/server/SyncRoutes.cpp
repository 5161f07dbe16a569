#include "server/SyncRoutes.h"

#include "base/BoundedJson.h"
#include "base/JsonTextRepair.h"
#include "base/Log.h"
#include "base/UnicodeText.h"
#include "database/DeviceStore.h"
#include "database/EditLogSteps.h"
#include "database/EditLogStore.h"
#include "library/LibraryEditBatchReader.h"
#include "library/LibraryEditJson.h"
#include "library/LibraryEditMerge.h"
#include "library/OutsideText.h"
#include "server/JsonWriter.h"
#include "server/LibraryServerEvents.h"
#include "server/PairingDesk.h"
#include "server/Router.h"
#include "server/ServerConfig.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vorrata {
namespace {

constexpr int kPingVersion = 2;
constexpr int kEditVersion = 4;
// The JSON values the edits settled by one upload may hold: what a large outbox holds (a
// reorder of a playlist of 10,000 songs is about as many values), many times over. The
// rest of a larger outbox waits for the phone's next upload, which it sends at once.
constexpr size_t kValuesPerUpload = 200'000;

std::string dumpJson(const nlohmann::ordered_json& value) {
    // Names from the host or a phone may hold bytes that are not UTF-8; they must not turn an
    // answer into a 500.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::string> stringField(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

/** The object's string fields `keys`, or absent when the body is not such an object. */
template <size_t N>
std::optional<std::array<std::string, N>> stringFields(const std::string& body,
                                                       const std::array<const char*, N>& keys) {
    nlohmann::json object = parseJsonBounded(body);
    if (object.is_discarded()) {
        // A phone's name cut inside an emoji is read with U+FFFD rather than refusing it.
        if (const std::optional<std::string> repaired = repairedJsonText(body)) {
            object = parseJsonBounded(*repaired);
        }
    }
    if (!object.is_object()) {
        return std::nullopt;
    }
    std::array<std::string, N> values;
    for (size_t i = 0; i < N; ++i) {
        std::optional<std::string> value = stringField(object, keys[i]);
        if (!value) {
            return std::nullopt;
        }
        values[i] = std::move(*value);
    }
    return values;
}

bool isSyncScope(const LibraryEdit::Change& change) {
    return change.as<LibraryEdit::AddSyncTarget>() || change.as<LibraryEdit::SetSyncTarget>() ||
           change.as<LibraryEdit::SetWholeLibrary>() || change.as<LibraryEdit::SetConversion>();
}

// Anyone on the network may ping, so it reads as little as it can: the song count and the
// identity, without making one, in one statement.
HttpResponse ping(DeviceReadStore& devices) {
    LibrarySummary summary;
    try {
        summary = devices.summary();
    } catch (const std::exception&) {
        // A library that cannot be read still answers: no songs, no identity.
        logCaught("SyncRoutes", "reading the ping's facts failed; answering without them");
    }
    // Written by hand: the answer is small and asked for often, and a tree costs more than
    // the read.
    JsonWriter answer(160);
    answer.beginObject();
    answer.member("name", ServerConfig::hostName());
    answer.member("songCount", summary.songCount);
    answer.member("version", int64_t{kPingVersion});
    if (summary.serverId) {
        answer.member("serverId", *summary.serverId);
    }
    answer.member("editVersion", int64_t{kEditVersion});
    answer.endObject();
    return HttpResponse::json(200, std::move(answer).take());
}

// A refused pairing or registration: the phone reads why in {"error": code}, and the log says
// it in words (never the request's secret, key or id, which may be anything).
HttpResponse errorAnswer(int status, const char* code) {
    nlohmann::ordered_json answer;
    answer["error"] = code;
    return HttpResponse::json(status, dumpJson(answer));
}

HttpResponse refusal(const char* what, int status, const char* code, const std::string& cause) {
    log("SyncRoutes",
        std::string("refused a ") + what + ": " + cause + "; answering " + std::to_string(status));
    return errorAnswer(status, code);
}

// Why a phone's device id cannot be paired; absent when it can.
std::optional<std::string> deviceIdFault(const std::string& deviceId) {
    if (deviceId.empty()) {
        return "the device id is empty";
    }
    if (deviceId == EditLogSteps::localDeviceId()) {
        return "the device id is this computer's own";
    }
    if (hasControlCharacter(deviceId)) {
        return "the device id holds a control character";
    }
    if (deviceId.find("\xEF\xBF\xBD") != std::string::npos) {
        return "the device id holds text that could not be read";
    }
    if (!isBoundedId(deviceId)) {
        return "the device id is " + std::to_string(characterCount(deviceId)) + " characters (" +
               std::to_string(deviceId.size()) + " bytes) long, past " +
               std::to_string(kMaxIdCharacters);
    }
    return std::nullopt;
}

HttpResponse pair(const RouteDependencies& deps, const HttpRequest& request) {
    auto fields = stringFields<3>(request.body, {"secret", "deviceId", "deviceName"});
    if (!fields) {
        return refusal("pairing", 400, "badRequest",
                       "the body is no JSON object with the strings secret, deviceId and "
                       "deviceName");
    }
    auto& [secret, deviceId, deviceName] = *fields;
    if (std::optional<std::string> fault = deviceIdFault(deviceId)) {
        return refusal("pairing", 400, "badDeviceId", *fault);
    }
    // The phone's name stands when the person typed none in the window: any name it sends is
    // kept in the form a list row holds.
    soundName(deviceName);
    ServerIdentity identity;
    try {
        identity = deps.devices.serverIdentity(deps.clock());
    } catch (const std::exception& error) {
        log("SyncRoutes", std::string("server identity failed; answering 503: ") + error.what());
        return errorAnswer(503, "unavailable");
    }
    PairingAttempt accepted = deps.desk.attempt(secret, deps.clock());
    if (!accepted) {
        return refusal("pairing", 403, "notPairing",
                       "no pairing is open, or its code is wrong, used or past its time");
    }
    std::string name(trimWhiteSpace(*accepted));
    if (name.empty()) {
        name = deviceName;
    }
    bool isNew = deps.devices.registerDevice(deviceId, name, deps.clock());
    std::string key = deps.devices.storeDeviceKey(deviceId, kAllKeyPermissions, deps.clock());

    std::vector<std::string> permissions;
    for (KeyPermission permission : kAllKeyPermissions) {
        permissions.emplace_back(keyPermissionText(permission));
    }
    std::sort(permissions.begin(), permissions.end());
    nlohmann::ordered_json grant;
    grant["serverId"] = identity.id;
    grant["serverName"] = ServerConfig::hostName();
    grant["deviceName"] = name;
    grant["key"] = key;
    grant["permissions"] = permissions;

    deps.desk.markPaired(deviceId);
    if (deps.events) {
        deps.events->deviceRegistered(
            DeviceRegistration{deviceId, isNew, DeviceApproval::Approved});
    }
    return HttpResponse::json(200, dumpJson(grant));
}

HttpResponse registerDevice(const RouteDependencies& deps, const HttpRequest& request) {
    auto fields = stringFields<2>(request.body, {"deviceId", "deviceName"});
    if (!fields) {
        return refusal("registration", 400, "badRequest",
                       "the body is no JSON object with the strings deviceId and deviceName");
    }
    const std::string& deviceId = (*fields)[0];
    // Refused as a key is, alike and unlogged: a stranger learns nothing from it.
    if (deviceId.empty()) {
        return HttpResponse::empty(403);
    }
    KeyCheck key = DeviceKeyCheck::check(request.field("authorization"), deviceId,
                                         KeyPermissions{KeyPermission::Sync}, *deps.reads.keys);
    if (key.outcome != KeyCheck::Outcome::Granted) {
        return keyCheckResponse(key);
    }
    if (!deps.devices.markDeviceSynced(deviceId, deps.clock())) {
        return HttpResponse::empty(403);
    }
    if (deps.events) {
        deps.events->deviceRegistered(
            DeviceRegistration{deviceId, false, DeviceApproval::Approved});
    }
    nlohmann::ordered_json answer;
    answer["deviceId"] = deviceId;
    answer["isNew"] = false;
    return HttpResponse::json(200, dumpJson(answer));
}

// An id as a log line quotes it: one past the bounds may be megabytes long.
std::string quotedId(const std::string& id) {
    std::string shown = id.substr(0, 4 * kMaxIdCharacters);
    clipToCharacters(shown, kMaxIdCharacters);
    if (shown.size() == id.size()) {
        return '"' + id + '"';
    }
    return '"' + shown + "\"… (" + std::to_string(id.size()) + " bytes)";
}

// Why the route settles `edit` as dropped without handing it to the library (No: it goes on
// to the applier), and in `field` which field is past its bounds.
enum class KeptBack { No, EmptyId, NotRead, PastBounds, NotPermitted };

KeptBack keptBack(const LibraryEdit& edit, LibraryEditBatchStart::Reading reading, bool mayEdit,
                  std::optional<std::string>& field) {
    using Reading = LibraryEditBatchStart::Reading;
    if (reading != Reading::Whole) {
        return KeptBack::NotRead;
    }
    // An edit without an id cannot be told from any other, so it is never stored.
    if (edit.id.empty()) {
        return KeptBack::EmptyId;
    }
    field = unboundedField(edit);
    if (field) {
        return KeptBack::PastBounds;
    }
    if (!mayEdit && !isSyncScope(edit.change)) {
        return KeptBack::NotPermitted;
    }
    return KeptBack::No;
}

// What an edit the route could not read is logged as: a phone's bug or a hostile upload may
// hold thousands, so the lines of one upload are counted past a few.
class UnreadLines {
public:
    explicit UnreadLines(const std::string& deviceId) : mDeviceId(deviceId) {}
    ~UnreadLines() {
        if (mCount > kLogged) {
            log("SyncRoutes", "edits from " + mDeviceId + ": " + std::to_string(mCount - kLogged) +
                                  " more that cannot be read; dropped");
        }
    }
    UnreadLines(const UnreadLines&) = delete;
    UnreadLines& operator=(const UnreadLines&) = delete;

    void note(size_t index, const LibraryEdit& edit, LibraryEditBatchStart::Reading reading,
              const std::string& problem) {
        using Reading = LibraryEditBatchStart::Reading;
        if (reading == Reading::PastValues) {
            log("SyncRoutes",
                "edit " + quotedId(edit.id) + " from " + mDeviceId + " " + problem + "; dropped");
            return;
        }
        if (++mCount > kLogged) {
            return;
        }
        if (reading == Reading::NoId) {
            log("SyncRoutes", "edit " + std::to_string(index + 1) + " of an upload from " +
                                  mDeviceId + " names no id and cannot be read (" + problem +
                                  "); dropped");
        } else {
            log("SyncRoutes", "edit " + quotedId(edit.id) + " from " + mDeviceId +
                                  " cannot be read (" + problem + "); dropped");
        }
    }

private:
    static constexpr size_t kLogged = 8;
    const std::string& mDeviceId;
    size_t mCount = 0;
};

HttpResponse edits(const RouteDependencies& deps, const RouteRequest& request) {
    using Reading = LibraryEditBatchStart::Reading;
    const std::string& deviceId = request.key.deviceId;
    const uint64_t unkept = request.http.unkeptBodyBytes;
    LibraryEditBatchStart batch;
    try {
        // The track details a phone sends are never kept, so none of them can spoil its edit.
        batch = libraryEditBatchStartFromJsonText(request.http.body, kValuesPerUpload,
                                                  {.cut = unkept > 0, .withoutTracks = true});
    } catch (const LibraryEditJsonError&) {
        logCaught("SyncRoutes", "edits from " + deviceId + " do not decode; answering 400");
        return HttpResponse::empty(400);
    }
    if (batch.leftOver > 0 || unkept > 0) {
        std::string past = std::to_string(batch.leftOver) + " past what one upload settles";
        if (unkept > 0) {
            past += " and " + std::to_string(unkept) + " bytes past what one upload takes";
        }
        log("SyncRoutes", "edits from " + deviceId + ": " + past + "; left for the next");
    }
    // The phone's own device id, track details and a clock set ahead are never taken on trust.
    const int64_t received = deps.clock();
    const bool mayEdit = request.key.permissions.count(KeyPermission::Edits) > 0;
    // One edit the library may not take, or cannot read, settles as dropped on its own: a
    // phone resends its outbox unchanged, so refusing the whole batch for it would hold back
    // every later edit of that phone for good.
    constexpr size_t kLoggedPerBatch = 8;
    size_t pastBounds = 0;
    UnreadLines unread(deviceId);
    std::vector<LibraryEdit> selected;
    // Per edit: sent to the applier, settled here, or settled here and named nowhere (it has
    // no id the phone could know it by).
    enum class Settled : char { ByLibrary, Here, Unnamed };
    std::vector<Settled> settled;
    selected.reserve(batch.edits.size());
    settled.reserve(batch.edits.size());
    for (size_t i = 0; i < batch.edits.size(); ++i) {
        LibraryEdit& edit = batch.edits[i];
        const Reading reading = batch.readings[i];
        edit.deviceId = deviceId;
        edit.track.reset();
        soundNames(edit);
        std::optional<std::string> field;
        const KeptBack why = keptBack(edit, reading, mayEdit, field);
        if (why == KeptBack::PastBounds && ++pastBounds <= kLoggedPerBatch) {
            log("SyncRoutes", "edit " + quotedId(edit.id) + " from " + deviceId + " holds a " +
                                  *field + " past its bounds; dropped");
        }
        if (why == KeptBack::NotRead) {
            unread.note(i, edit, reading, batch.problems[i]);
        }
        if (why == KeptBack::No) {
            // Moved, the id kept for the receipt: a large upload's songs are held once.
            selected.push_back(std::move(edit));
            edit.id = selected.back().id;
        }
        settled.push_back(why == KeptBack::No        ? Settled::ByLibrary
                          : reading == Reading::NoId ? Settled::Unnamed
                                                     : Settled::Here);
    }
    if (pastBounds > kLoggedPerBatch) {
        log("SyncRoutes", "edits from " + deviceId + ": " +
                              std::to_string(pastBounds - kLoggedPerBatch) +
                              " more past their bounds; dropped");
    }
    const std::map<std::string, LibraryEditMerge::Decision> outcomes =
        deps.edits.applyDeviceEdits(selected, received);

    // The phone forgets what the receipt lists: every edit settled, dropped ones included,
    // so that nothing the library will never take is sent again and again. Only the edits
    // from the one where the applier stopped on have no outcome; they come again later.
    LibraryEditReceipt receipt;
    std::vector<std::string> applied;
    for (size_t i = 0; i < batch.edits.size(); ++i) {
        const std::string& id = batch.edits[i].id;
        if (settled[i] == Settled::Unnamed) {
            continue;
        }
        if (settled[i] == Settled::Here) {
            receipt.done.push_back(id);
            continue;
        }
        auto found = outcomes.find(id);
        if (found == outcomes.end()) {
            continue;
        }
        receipt.done.push_back(id);
        if (found->second == LibraryEditMerge::Decision::Apply) {
            applied.push_back(id);
        }
    }
    if (!applied.empty() && deps.events) {
        deps.events->editsApplied(applied);
    }
    return HttpResponse::json(200, toJsonText(receipt));
}

} // namespace

void addSyncRoutes(Router& router, const RouteDependencies& deps) {
    const RouteDependencies* d = &deps;
    const RouteAdmission admitKey = keyAdmission(deps);
    auto noAdmission = [](const HttpRequest&, const RouteMatch&, KeyCheck&) {
        return std::optional<HttpResponse>();
    };

    router.add(Route::Ping, {noAdmission, AnswerInline{[d](const RouteRequest&) {
                                 return ping(d->reads.deviceStore);
                             }}});
    router.add(Route::Pair, {noAdmission, AnswerOnPool{[d](const RouteRequest& r) {
                                 return pair(*d, r.http);
                             }}});
    // Its device is in the body, so its key is checked once the body is read.
    router.add(Route::Register, {noAdmission, AnswerOnPool{[d](const RouteRequest& r) {
                                     return registerDevice(*d, r.http);
                                 }}});
    router.add(Route::Edits,
               {admitKey, AnswerOnPool{[d](const RouteRequest& r) { return edits(*d, r); }}});
}

} // namespace vorrata
