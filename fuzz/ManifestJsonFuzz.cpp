// Random bytes as text and random doubles through the documents' JSON writer: the output always
// parses, holds no null, and every text reads back as valid UTF-8.
#include "server/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>

using namespace vorrata;

namespace {

bool holdsNull(const nlohmann::json& value) {
    if (value.is_null())
        return true;
    if (value.is_structured()) {
        for (const auto& item : value) {
            if (holdsNull(item))
                return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JsonWriter json;
    json.beginObject();
    size_t at = 0;
    int field = 0;
    while (at < size) {
        uint8_t kind = data[at++];
        std::string key = "k" + std::to_string(field++);
        if (kind % 2 == 0 && size - at >= sizeof(double)) {
            double value;
            std::memcpy(&value, data + at, sizeof value);
            at += sizeof value;
            if (JsonWriter::isFinite(value)) {
                json.key(key);
                if (!json.number(value))
                    std::abort();
            } else if (json.number(value)) {
                std::abort();
            }
            continue;
        }
        size_t length = std::min<size_t>(kind, size - at);
        json.member(key, std::string_view(reinterpret_cast<const char*>(data + at), length));
        at += length;
    }
    json.endObject();
    nlohmann::json parsed = nlohmann::json::parse(json.text(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || holdsNull(parsed)) {
        std::abort();
    }
    // Parsed text must be valid UTF-8: dumping with strict handling throws otherwise.
    (void)parsed.dump();
    return 0;
}
