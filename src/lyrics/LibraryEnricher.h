#pragma once

#include "net/HttpTransport.h"
#include "net/OnlineServices.h"

#include <QByteArray>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vorrata {

class LibraryDatabase;

/**
 * Fills in the artist photos and album art the library lacks: one pass over the artists, then
 * one over the albums, after each folder scan. The picture folders and the library's columns
 * carry what was found. An address found by a search is stored before its download, so a later
 * run fetches it again without searching. An artist or album the catalogue answered for without
 * a picture is remembered (art_lookups) and not asked again for kRetryAfterSeconds, as the
 * lyrics are not.
 *
 * While the network is away (a lookup could not reach its service, as setNetworkWait tells) that
 * phase ends for the round; after both phases the run waits, growing up to kMaxNetworkWait, and
 * starts a round again, so a computer without a network neither hammers the services nor marks
 * every album as without art, and one catalogue that cannot be reached never holds the other.
 *
 * Failures are never reported: a failed lookup, download, file write or database statement moves
 * on to the next item, and only bytes that pass isStorableDownloadedImage become a file.
 */
class LibraryEnricher {
public:
    /** An artist's photo address, or absent. */
    using ResolveArtistImageURL =
        std::function<QCoro::Task<std::optional<std::string>>(std::string name, std::stop_token)>;
    /** The bytes at an address, or absent. */
    using DownloadData =
        std::function<QCoro::Task<std::optional<QByteArray>>(std::string address, std::stop_token)>;
    /** An album's art by artist and album name, or absent. */
    using FetchAlbumArt = std::function<QCoro::Task<std::optional<QByteArray>>(
        std::string artist, std::string album, std::stop_token)>;
    /** Waits the given time; ends early when the stop is requested. */
    using Sleep = std::function<QCoro::Task<void>(std::chrono::nanoseconds, std::stop_token)>;
    /** Called on the run's thread before each item; must return at once. */
    using Progress = std::function<void(const std::string&)>;

    /** How long an item the catalogue had no picture for is left alone: 30 days. */
    static constexpr int64_t kRetryAfterSeconds = 30LL * 24 * 60 * 60;
    /** The first wait for the network to come back; each further one doubles, up to the cap. */
    static constexpr std::chrono::seconds kFirstNetworkWait{5};
    static constexpr std::chrono::seconds kMaxNetworkWait{300};
    /** The progress text while the run waits for the network. */
    static constexpr std::string_view kWaitingForNetwork =
        "Album art and artist images wait for the network...";

    /**
     * An enricher from its parts, reading the lists from `database` and storing pictures through
     * its ArtStore; the database must outlive it.
     */
    LibraryEnricher(LibraryDatabase& database, std::filesystem::path artistImagesDir,
                    std::filesystem::path artDir, ResolveArtistImageURL resolveArtistImageURL,
                    DownloadData downloadData, FetchAlbumArt fetchAlbumArt);

    /**
     * The enricher of the library refresh: the home folder's picture folders and the two
     * catalogue clients on `transport` and `services`, each search kind paced to at most one per
     * its interval of `services` (waiting through `sleep`). The database and the transport must
     * outlive it; it runs on the transport's thread. Throws std::runtime_error without a home
     * folder.
     */
    static LibraryEnricher online(LibraryDatabase& database, HttpTransport& transport,
                                  const OnlineServices& services, Sleep sleep);

    /**
     * Tells the run whether the lookup just made could not reach its service (no route, no
     * name, no answer in time): the item is then asked again in a round after a wait through
     * `sleep`, starting at `firstWait` and doubling up to kMaxNetworkWait (afresh once a round
     * reached a service). Without it every answer counts as reached.
     */
    void setNetworkWait(std::function<bool()> lastLookupUnreachable, Sleep sleep,
                        std::chrono::nanoseconds firstWait = kFirstNetworkWait);

    /** Whole seconds since 1970 for the lookups remembered (the system clock by default). */
    void setClock(std::function<int64_t()> now) { mNow = std::move(now); }

    /**
     * The artist phase, then the album phase, one request at a time, reporting "Downloading
     * artist images (k/n)" and "Downloading album art (k/n)" before each item, and
     * kWaitingForNetwork before each wait for the network. A stop requested on `stop` ends the
     * run after the request under way, writing nothing more. True when it stored a picture (the
     * library's lists then show something new). Never throws.
     */
    QCoro::Task<bool> run(Progress progress, std::stop_token stop);

    /**
     * Whether an artist name stands for no one in particular: trimmed and lowercased, it is
     * "unknown artist", "various artists", "various" or "va".
     */
    [[nodiscard]] static bool isPlaceholderName(std::string_view name);

private:
    /** What the phases of one round met. */
    struct Round {
        /** A phase ended early: its service could not be reached. */
        bool cutShort = false;
        /** Some lookup was answered. */
        bool reached = false;
    };
    // Each gives how many pictures it stored.
    QCoro::Task<int> artistPhase(const Progress& progress, std::stop_token stop, Round& round);
    QCoro::Task<int> albumPhase(const Progress& progress, std::stop_token stop, Round& round);
    /** Whether the lookup just made could not reach its service. */
    [[nodiscard]] bool unreachable() const;
    /** Remembers that the catalogue had no picture for the item (a failed write is logged). */
    void rememberMiss(std::string_view kind, const std::string& id);

    LibraryDatabase* mDatabase;
    std::filesystem::path mArtistImagesDir;
    std::filesystem::path mArtDir;
    ResolveArtistImageURL mResolveArtistImageURL;
    DownloadData mDownloadData;
    FetchAlbumArt mFetchAlbumArt;
    std::function<bool()> mLastLookupUnreachable;
    Sleep mNetworkSleep;
    std::chrono::nanoseconds mFirstNetworkWait{kFirstNetworkWait};
    std::function<int64_t()> mNow;
};

} // namespace vorrata
