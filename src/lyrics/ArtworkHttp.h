#pragma once

#include "net/HttpTransport.h"
#include "net/OnlineServices.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * The requests the album art and artist photo lookups share. Addresses that the catalogues'
 * answers (or an earlier run) supply are outside input: they are fetched only when they pass the
 * transport's address check, and only image bytes that may be stored come back.
 */
namespace ArtworkHttp {

/** The body cap of a catalogue search answer. */
inline constexpr int64_t kMaxJsonBytes = 4 * 1024 * 1024;
/** The body cap of a picture download. */
inline constexpr int64_t kMaxImageBytes = 16 * 1024 * 1024;

/**
 * `address` as a URL the lookups may fetch: it parses strictly and passes isAllowedAddress
 * (https, or loopback http when `services` allows it). Absent otherwise. Never throws but
 * bad_alloc.
 */
[[nodiscard]] std::optional<QUrl> fetchableAddress(std::string_view address,
                                                   const OnlineServices& services);

/**
 * The body of a GET of `url` with a 2xx status, at most `maxBodyBytes`, waiting at most
 * `timeout` without an answer; absent on a refused address, a transport failure, another status
 * or an empty body. Never throws but bad_alloc.
 */
QCoro::Task<std::optional<QByteArray>> get(HttpTransport& transport, QUrl url, int64_t maxBodyBytes,
                                           std::chrono::milliseconds timeout,
                                           std::stop_token stop);

/**
 * The address a catalogue search names: the answer of `search` (JSON, at most kMaxJsonBytes),
 * handed to `pick`, kept only as fetchableAddress allows. Absent when the search is absent or
 * fails, `pick` finds nothing, or the address may not be fetched. Never throws but bad_alloc.
 */
QCoro::Task<std::optional<QUrl>>
searchedAddress(HttpTransport& transport, std::optional<QUrl> search,
                std::optional<std::string> (*pick)(std::string_view body),
                const OnlineServices& services, std::stop_token stop);

/**
 * The picture at `address`: fetched as get() does with the image cap, and kept only when
 * isStorableDownloadedImage accepts it. Never throws but bad_alloc.
 */
QCoro::Task<std::optional<QByteArray>> downloadImage(HttpTransport& transport,
                                                     const OnlineServices& services,
                                                     std::string address, std::stop_token stop);

} // namespace ArtworkHttp
} // namespace vorrata
