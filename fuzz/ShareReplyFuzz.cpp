/*
 * Reads one input as a share service reply in several shapes: link info, song search, catalogue
 * search, single candidate and link reply. Candidates that decode must survive being written and
 * read again. The raw bytes then serve as an artwork address, whatever the earlier readers made of
 * them.
 */
#include "sharing/ShareLinkClient.h"
#include "sharing/ShareRecords.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// What the client writes back of a candidate it read must read as the same candidate.
template <class Candidate, class Read>
void roundTrips(const std::optional<Candidate>& candidate, Read read) {
    if (candidate) {
        // Both sides are optionals, so a reread that yields nothing fails the check as well.
        check(read(vorrata::ShareWire::write(*candidate)) == candidate);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorrata;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const nlohmann::json reply = ShareWire::parse(bytes);

    if (const auto info = ShareWire::readInfo(reply)) {
        if (const auto link = info->preferredLink()) {
            // The presence test comes first, so the service is dereferenced only when it is set.
            check(info->preferredService && link->service == *info->preferredService);
        }
        if (info->artworkUrl) {
            (void)ShareLinkClient::artworkURL(*info->artworkUrl, 192);
        }
    }
    if (const auto songs = ShareWire::readSearch(reply)) {
        for (const auto& song : *songs) {
            // The song is wrapped because template deduction needs a real optional to find the
            // candidate type.
            roundTrips(std::optional(song), ShareWire::readCandidate);
        }
    }
    if (const auto items = ShareWire::readCatalogSearch(reply)) {
        for (const auto& item : *items) {
            roundTrips(std::optional(item), ShareWire::readCatalogCandidate);
        }
    }
    // The key must be known to exist, since indexing a const JSON object with a missing key is
    // undefined.
    if (reply.is_object() && reply.contains("candidate")) {
        roundTrips(ShareWire::readCandidate(reply["candidate"]), ShareWire::readCandidate);
        roundTrips(ShareWire::readCatalogCandidate(reply["candidate"]),
                   ShareWire::readCatalogCandidate);
    }
    if (const auto url = ShareLinkClient::parseLinkReply(bytes)) {
        check(url->isValid() && !url->isRelative());
    }
    // The bytes as an artwork address: a resized address is still one the client accepts.
    const std::string address(bytes);
    if (const auto artwork = ShareLinkClient::artworkURL(address, 192)) {
        check(artwork->isValid());
    }
    const std::string resized = ShareWire::resizedArtwork(address, 64);
    // Resizing to a size the address already has must change nothing.
    check(ShareWire::resizedArtwork(resized, 64) == resized);
    return 0;
}
