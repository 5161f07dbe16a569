#include "library/RelayEdit.h"

#include "base/Log.h"
#include "library/JsonObjectReader.h"
#include "library/LibraryEditJson.h"
#include "library/OutsideText.h"

#include <nlohmann/json.hpp>

namespace vorrata {

namespace {

LibraryEdit malformedEdit(int64_t seq, const std::string& fromDeviceId) {
    return LibraryEdit{"malformed:" + std::to_string(seq), fromDeviceId, 0,
                       LibraryEdit::Change{LibraryEdit::Unknown{"malformed"}}, std::nullopt};
}

} // namespace

nlohmann::ordered_json toJson(const RelayEdit& entry) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["seq"] = entry.seq;
    out["fromDeviceId"] = entry.fromDeviceId;
    out["edit"] = toJson(entry.edit);
    return out;
}

RelayEdit relayEditFromJson(const nlohmann::json& value) {
    JsonObjectReader fields(value, "relay entry");
    RelayEdit entry;
    entry.seq = fields.integer("seq");
    if (const auto* from = fields.optional("fromDeviceId")) {
        if (!from->is_string()) {
            fields.fail("fromDeviceId", "a string or null");
        }
        entry.fromDeviceId = from->get_ref<const std::string&>();
    }
    const auto* edit = fields.optional("edit");
    try {
        if (edit == nullptr) {
            throw LibraryEditJsonError("no edit");
        }
        entry.edit = libraryEditFromJson(*edit);
        soundNames(entry.edit);
        if (unboundedField(entry.edit)) {
            // Another device's id past what an id may hold is not taken in.
            throw LibraryEditJsonError("an id past its bounds");
        }
    } catch (const LibraryEditJsonError& error) {
        // Kept as an edit of no known kind, which changes nothing: the page keeps its order and
        // its cursor moves past it, as for a kind a newer device sends.
        std::string id =
            edit && edit->is_object() && edit->contains("id") && (*edit)["id"].is_string()
                ? (*edit)["id"].get<std::string>()
                : std::string("(none)");
        clipToCharacters(id, kMaxIdCharacters);
        log("RelayEdit", "relay entry " + std::to_string(entry.seq) + ": edit " + id +
                             " cannot be read (" + error.what() + "); passed over");
        entry.edit = malformedEdit(entry.seq, entry.fromDeviceId);
    }
    return entry;
}

RelayEdit relayEditFromJsonText(std::string_view text) {
    return relayEditFromJson(parseEditJsonText(text));
}

} // namespace vorrata
