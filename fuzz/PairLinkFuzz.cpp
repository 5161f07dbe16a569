// Pair link texts: decode gives a link or a typed error, and a decoded link encodes to a text
// that decodes to the same link.
#include "server/PairLink.h"

#include <cstdlib>

using namespace vorrata;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = PairLink::decode(text);
    if (auto* error = std::get_if<PairLinkError>(&decoded)) {
        if (error->kind() == PairLinkError::Kind::UnsupportedVersion &&
            error->version() == PairLink::kVersion) {
            std::abort();
        }
        return 0;
    }
    const PairLink& link = std::get<PairLink>(decoded);
    if (link.hosts.empty() || link.hosts.size() > 4 || link.port < 1 || link.port > 65535) {
        std::abort();
    }
    auto again = PairLink::decode(link.encode());
    if (!std::holds_alternative<PairLink>(again) || std::get<PairLink>(again) != link) {
        std::abort();
    }
    return 0;
}
