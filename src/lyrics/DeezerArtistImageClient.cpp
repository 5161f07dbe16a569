/*
 * Looks up an artist's photo with one search request and one image request. bestImageURL goes to
 * ArtworkHttp::searchedAddress as the function that picks an address out of the search body, so
 * the choice itself needs no network. The chosen address travels on as a QUrl and becomes text
 * again for the download. Nothing is kept between calls, and the transport is held by reference,
 * so it must outlive the returned task.
 */
#include "lyrics/DeezerArtistImageClient.h"

#include "lyrics/ArtworkHttp.h"

#include "base/BoundedJson.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <utility>

namespace vorrata::DeezerArtistImageClient {

namespace {

constexpr std::string_view kEmptyDigest = "d41d8cd98f00b204e9800998ecf8427e";
constexpr std::string_view kEmptyHashSegment = "/images/artist//";

struct Candidate {
    std::string address;
    int64_t fans = 0;
};

// Reads one entry; absent when a listed field has the wrong type, which spoils the whole answer.
std::optional<std::optional<Candidate>> entryOf(const nlohmann::json& entry) {
    // The outer optional is absent for an entry that spoils the answer, the inner one for a sound
    // entry that merely has no usable picture.
    if (!entry.is_object()) {
        return std::nullopt;
    }
    std::optional<std::string> chosen;
    // The loop goes on after a picture is chosen so that the second key's type is still checked: a
    // good "picture_xl" beside a numeric "picture_big" rejects the answer.
    for (const char* key : {"picture_xl", "picture_big"}) {
        const auto picture = entry.find(key);
        if (picture == entry.end() || picture->is_null()) {
            continue;
        }
        if (!picture->is_string()) {
            return std::nullopt;
        }
        const auto& text = picture->get_ref<const std::string&>();
        if (!chosen && !isPlaceholder(text)) {
            chosen = text;
        }
    }
    int64_t fans = 0;
    const auto count = entry.find("nb_fan");
    if (count != entry.end() && !count->is_null()) {
        // Unsigned comes first because is_number_integer also holds for unsigned values, and
        // reading 2^63 as int64_t would turn it negative. Here it is capped at 2^63 - 1.
        if (count->is_number_unsigned()) {
            const auto value = count->get<uint64_t>();
            fans = value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                       ? std::numeric_limits<int64_t>::max()
                       : static_cast<int64_t>(value);
        } else if (count->is_number_integer()) {
            fans = count->get<int64_t>();
        } else {
            return std::nullopt;
        }
    }
    if (!chosen) {
        // The type is spelled out because a bare std::nullopt would make the outer optional absent
        // and reject every other entry too.
        return std::optional<Candidate>();
    }
    return std::optional<Candidate>(Candidate{std::move(*chosen), fans});
}

} // namespace

std::optional<QUrl> searchURL(const QUrl& base, std::string_view artistName) {
    if (!base.isValid() || base.isRelative()) {
        return std::nullopt;
    }
    QUrl url =
        serviceUrl(base, "/search/artist",
                   {{"q", std::string(artistName)}, {"limit", std::to_string(kSearchLimit)}});
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

bool isPlaceholder(std::string_view address) {
    return address.find(kEmptyDigest) != std::string_view::npos ||
           address.find(kEmptyHashSegment) != std::string_view::npos;
}

std::optional<std::string> bestImageURL(std::string_view body) {
    // A search answer from outside builds no more tree than its size warrants.
    const auto json = parseJsonBounded(body);
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto data = json.find("data");
    if (data == json.end() || !data->is_array()) {
        return std::nullopt;
    }
    std::optional<Candidate> best;
    for (const auto& entry : *data) {
        auto candidate = entryOf(entry);
        if (!candidate) {
            return std::nullopt;
        }
        // The strict comparison keeps the earliest entry on a tie: fans of 10, 25 and 25 choose
        // the second entry. The test for an empty best lets an entry with 0 fans win when it is
        // the only one.
        if (*candidate && (!best || (*candidate)->fans > best->fans)) {
            best = std::move(*candidate);
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return std::move(best->address);
}

QCoro::Task<std::optional<QUrl>> imageURL(HttpTransport& transport, OnlineServices services,
                                          std::string artistName, std::stop_token stop) {
    auto search = searchURL(services.artistSearchBase, artistName);
    auto found = ArtworkHttp::searchedAddress(transport, std::move(search), &bestImageURL, services,
                                              std::move(stop));
    co_return co_await std::move(found);
}

QCoro::Task<std::optional<QByteArray>> download(HttpTransport& transport, OnlineServices services,
                                                std::string address, std::stop_token stop) {
    co_return co_await ArtworkHttp::downloadImage(transport, services, std::move(address), stop);
}

QCoro::Task<std::optional<QByteArray>> fetchImage(HttpTransport& transport, OnlineServices services,
                                                  std::string artistName, std::stop_token stop) {
    const auto url = co_await imageURL(transport, services, std::move(artistName), stop);
    if (!url) {
        co_return std::nullopt;
    }
    // The fully encoded form keeps percent escapes, so a space in the address stays "%20" in the
    // text.
    co_return co_await download(transport, services,
                                url->toString(QUrl::FullyEncoded).toStdString(), stop);
}

} // namespace vorrata::DeezerArtistImageClient
