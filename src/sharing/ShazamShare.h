#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/*
 * Reading what a user shares from the song-recognition service: a link to the recognised song
 * or the text around one, turned into a song for the wishlist. Pure but for resolve, which
 * fetches only through the operation its caller passes. Any thread.
 */
namespace vorrata::ShazamShare {

/** The service's host names and the catalogue's look-up address. */
struct Settings {
    std::string webHost = "shazam.com";
    std::string shortHost = "shz.am";
    QUrl lookupBase{QStringLiteral("https://itunes.apple.com")};
};

/** A share read without the network. `title` and `artist` are both present or both absent. */
struct Parsed {
    std::optional<std::string> link;
    std::optional<std::string> appleId;
    std::optional<std::string> title;
    std::optional<std::string> artist;

    bool operator==(const Parsed&) const = default;
};

/** A resolved song; title and artist never empty, artUrl in its 600×600 form. */
struct Song {
    std::string title;
    std::string artist;
    std::optional<std::string> album;
    std::optional<std::string> artUrl;
    std::optional<std::string> previewUrl;

    bool operator==(const Song&) const = default;
};

/** A title and an artist. */
using NamePair = std::pair<std::string, std::string>;

/** Gives the body at a URL as text, or none on any failure; never fails itself. */
using Fetch = std::function<QCoro::Task<std::optional<std::string>>(std::string url)>;

inline constexpr std::string_view serviceWord = "shazam";

/** Every http(s) link in the text, left to right, without trailing punctuation. */
[[nodiscard]] std::vector<std::string> linksInText(std::string_view text);

/** Whether the link's host is the service's web or short-link host or a subdomain of one. */
[[nodiscard]] bool isShareLink(std::string_view link, const Settings& settings = {});

/** The share, or none when it is not the service's (see the rules in the source). */
[[nodiscard]] std::optional<Parsed> parse(const std::optional<std::string>& text,
                                          const std::vector<std::string>& links,
                                          const Settings& settings = {});

/** Title and artist from a share text's "... by ..." line; none without one. */
[[nodiscard]] std::optional<NamePair> titleAndArtist(std::string_view text);

/** The catalogue id after "/song/" in a service link: 1 to 20 ASCII digits; none otherwise. */
[[nodiscard]] std::optional<std::string> appleId(std::string_view link,
                                                 const Settings& settings = {});

/** The catalogue look-up address for an id. */
[[nodiscard]] std::string lookupURL(std::string_view id, const Settings& settings = {});

/** The song of the first "track" result of a look-up reply; none when it lacks names. */
[[nodiscard]] std::optional<Song> songFromLookup(std::string_view body);

/** The decoded, trimmed content of the page's first non-empty meta tag of that property. */
[[nodiscard]] std::optional<std::string> metaContent(std::string_view html,
                                                     std::string_view property);

/** Numeric character references (bad ones as "?"), then the five named ones, "&amp;" last. */
[[nodiscard]] std::string decodeEntities(std::string_view text);

/** "Title - Artist" of a page title, cut before ": Song Lyrics"; none without both. */
[[nodiscard]] std::optional<NamePair> splitPageTitle(std::string_view title);

/**
 * The song: by catalogue id, else by the service page's tags, else from the parsed names;
 * none when nothing gives one. Awaits `fetch` at most three times, one after another.
 */
QCoro::Task<std::optional<Song>> resolve(Parsed parsed, Fetch fetch, Settings settings = {});

} // namespace vorrata::ShazamShare
