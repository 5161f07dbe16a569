#include "sharing/ShazamShare.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

// A share text with the links found in it, and the same bytes as a service page and a
// catalogue reply: every reader gives a value or none and never throws.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace Share = vorrata::ShazamShare;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto links = Share::linksInText(text);
    if (const auto parsed = Share::parse(text, links)) {
        // Names come as a pair or not at all.
        if (parsed->title.has_value() != parsed->artist.has_value()) {
            std::abort();
        }
    }
    for (const std::string& link : links) {
        (void)Share::isShareLink(link);
        (void)Share::appleId(link);
    }
    (void)Share::titleAndArtist(text);
    (void)Share::decodeEntities(text);
    (void)Share::splitPageTitle(text);
    (void)Share::metaContent(text, "og:title");
    if (const auto song = Share::songFromLookup(text)) {
        if (song->title.empty() || song->artist.empty()) {
            std::abort();
        }
    }
    return 0;
}
