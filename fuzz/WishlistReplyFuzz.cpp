#include "sharing/WishlistLinks.h"
#include "sharing/WishlistRemoteClient.h"
#include "sharing/WishlistSearch.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

// A service item, a search reply and a catalogue reply, read from the same bytes: each reader
// gives a value or none, never throws, and an address it hands on is an outside one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (const auto item = vorrata::WishlistRemoteClient::readItem(body)) {
        (void)vorrata::WishlistSearch::songKey(item->title, item->artist, item->album);
        (void)vorrata::WishlistSearch::sourceLabel(item->source);
    }
    if (const auto results = vorrata::WishlistSearch::decodeResults(body)) {
        for (const auto& result : *results) {
            (void)vorrata::WishlistLinks::titleArtistKey(result.title, result.artist);
        }
    }
    for (const std::optional<std::string>& album :
         {std::optional<std::string>(), std::optional<std::string>("Album")}) {
        (void)vorrata::WishlistLinks::bestResult(body, album);
        for (const auto& url : {vorrata::WishlistLinks::replyPreviewURL(body, album, false),
                                vorrata::WishlistLinks::replyTrackViewURL(body, album, false)}) {
            if (url && !vorrata::WishlistLinks::isOutsideAddress(*url, false)) {
                std::abort();
            }
        }
    }
    return 0;
}
