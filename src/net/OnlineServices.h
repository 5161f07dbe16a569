#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace vorrata {

/**
 * Where the online clients send their requests and how they name themselves. One value is made
 * at start and passed to each client at construction; tests and tools point the bases at local
 * fakes. A plain value; any thread.
 */
struct OnlineServices {
    /** The lyrics service. */
    QUrl lrclibBase{QStringLiteral("https://lrclib.net")};
    /** The music catalogue searched for album art. */
    QUrl albumSearchBase{QStringLiteral("https://itunes.apple.com")};
    /** The account service: an https origin without a path (the build's VORRATA_ACCOUNT_BASE). */
    QUrl accountBase;
    /** The catalogue searched for artist photos. */
    QUrl artistSearchBase{QStringLiteral("https://api.deezer.com")};
    /** The music store's web search, opened for a song to buy. */
    QUrl storeWebBase{QStringLiteral("https://music.apple.com")};
    /** The artist platform whose search page is opened for a song to buy. */
    QUrl artistPlatformBase{QStringLiteral("https://bandcamp.com")};
    /**
     * The least time between two album searches and between two artist searches, within the
     * catalogues' published rate limits; tests and tools against a local fake use 0.
     */
    std::chrono::milliseconds albumSearchInterval{3000};
    std::chrono::milliseconds artistSearchInterval{125};
    /**
     * How long a look-up of the lyrics service or a catalogue (a search or a picture) waits with
     * no answer before it counts as failed: a network that never answers (unanswered DNS behind
     * a captive portal) costs seconds per song, not minutes.
     */
    std::chrono::milliseconds lookupTimeout{10000};
    /** Plain http to 127.0.0.0/8 and ::1; for tests and tools only. */
    bool allowLoopbackHttp = false;
    /** The project's web address shown in the User-Agent; may be empty. */
    QString homepage;

    /** The built-in bases, loopback http off, the project's own homepage. */
    [[nodiscard]] static OnlineServices defaults();

    /**
     * "Vorrata/<version> (<homepage>)", or "Vorrata/<version>" without a homepage; the version is
     * the application's, "0" when it has none. Call after the QCoreApplication exists.
     */
    [[nodiscard]] QString userAgent() const;
};

/** The User-Agent text for a version and homepage (see OnlineServices::userAgent). */
[[nodiscard]] QString userAgentText(const QString& version, const QString& homepage);

/** The project's version from the build, for QCoreApplication::setApplicationVersion. */
[[nodiscard]] QString projectVersion();

/**
 * Whether a client may fetch `url`: https to any host, plain http only to a loopback address
 * (127.0.0.0/8 or ::1, written as an address) when `allowLoopbackHttp` is set. Every other
 * scheme (file, qrc, data ...) is refused. Any thread.
 */
[[nodiscard]] bool isAllowedAddress(const QUrl& url, bool allowLoopbackHttp);

/**
 * Whether `base` may be the account service's: an https origin with a host and no path, query,
 * fragment or user, or plain http to a loopback address when `allowLoopbackHttp` is set.
 */
[[nodiscard]] bool isAccountBase(const QUrl& base, bool allowLoopbackHttp);

/**
 * The address `base` + `path` + "?" + the query of `pairs` (see buildQuery), without any
 * re-encoding; no "?" without pairs. A trailing "/" of the base is dropped.
 */
[[nodiscard]] QUrl serviceUrl(const QUrl& base, const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& pairs);

} // namespace vorrata
