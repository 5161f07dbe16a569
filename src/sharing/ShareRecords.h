#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorrata {

/** What a catalogue item other than a song is. */
enum class ShareKind { Album, Artist };

/** "album" or "artist". */
[[nodiscard]] std::string_view shareKindName(ShareKind kind) noexcept;
/** The kind of exactly "album" or "artist" (case matters); none for anything else. */
[[nodiscard]] std::optional<ShareKind> shareKindFromName(std::string_view name) noexcept;

/** One catalogue song as the share service matched or found it. Identified by `appleUrl`. */
struct ShareCandidate {
    std::string title;
    std::string artist;
    std::optional<std::string> album;
    std::optional<std::string> artworkUrl;
    std::string appleUrl;

    friend bool operator==(const ShareCandidate&, const ShareCandidate&) = default;
};

/** One catalogue album or artist. Identified by `appleUrl`. */
struct CatalogCandidate {
    ShareKind kind = ShareKind::Album;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> artworkUrl;
    std::string appleUrl;
    std::optional<int64_t> year;
    std::optional<int64_t> trackCount;

    friend bool operator==(const CatalogCandidate&, const CatalogCandidate&) = default;
};

/** One streaming service's link for a shared song. */
struct ShareInfoLink {
    std::string service;
    std::string label;
    std::string url;

    friend bool operator==(const ShareInfoLink&, const ShareInfoLink&) = default;
};

/** What an add-link token stands for. */
struct ShareInfo {
    std::string title;
    std::string artist;
    std::optional<std::string> album;
    std::optional<std::string> artworkUrl;
    std::optional<std::string> appleUrl;
    std::optional<std::string> preferredService;
    std::optional<std::string> preferredServiceLabel;
    std::vector<ShareInfoLink> links;

    friend bool operator==(const ShareInfo&, const ShareInfo&) = default;

    /** The first link of `preferredService`, compared exactly; none without one. */
    [[nodiscard]] std::optional<ShareInfoLink> preferredLink() const;
};

/** One catalogue match, a song or an album or artist, as the share card lists it. */
struct ShareChoice {
    std::variant<ShareCandidate, CatalogCandidate> value;

    friend bool operator==(const ShareChoice&, const ShareChoice&) = default;

    /** The candidate's `appleUrl`; a song and a catalogue item may share it yet differ. */
    [[nodiscard]] const std::string& id() const noexcept { return appleUrl(); }
    [[nodiscard]] const std::string& title() const noexcept;
    /** Artist and album (songs) or artist and year (albums) joined by " · "; "Artist". */
    [[nodiscard]] std::string subtitle() const;
    [[nodiscard]] const std::optional<std::string>& artworkUrl() const noexcept;
    [[nodiscard]] const std::string& appleUrl() const noexcept;
    [[nodiscard]] bool isArtist() const noexcept;
};

/*
 * The share service's wire forms. Reading is strict: a missing required key, a value of the
 * wrong type (null reads as absent only where a key is optional) or an unreadable list element
 * gives none for the whole value. Writing leaves absent optionals out.
 */
namespace ShareWire {

[[nodiscard]] std::optional<ShareCandidate> readCandidate(const nlohmann::json& json);
[[nodiscard]] std::optional<CatalogCandidate> readCatalogCandidate(const nlohmann::json& json);
[[nodiscard]] std::optional<ShareInfo> readInfo(const nlohmann::json& json);
/** A reply's "results" array of songs, or of catalogue items. */
[[nodiscard]] std::optional<std::vector<ShareCandidate>> readSearch(const nlohmann::json& json);
[[nodiscard]] std::optional<std::vector<CatalogCandidate>>
readCatalogSearch(const nlohmann::json& json);

/** "candidate" of a correction: an empty album or artwork is still sent. */
[[nodiscard]] nlohmann::json write(const ShareCandidate& candidate);
[[nodiscard]] nlohmann::json write(const CatalogCandidate& candidate);

/**
 * The bytes parsed as JSON, invalid UTF-8 replaced by U+FFFD first; null (discarded) when they
 * are not JSON. Never throws but bad_alloc.
 */
[[nodiscard]] nlohmann::json parse(std::string_view bytes);

/**
 * `url` with its first "<digits>x<digits>bb." replaced by "<size>x<size>bb.", or unchanged
 * without one.
 */
[[nodiscard]] std::string resizedArtwork(std::string_view url, int size);

/** A "wss://" base as "https://", a "ws://" one as "http://"; any other text unchanged. */
[[nodiscard]] std::string httpBaseURL(std::string_view base);

} // namespace ShareWire

} // namespace vorrata
