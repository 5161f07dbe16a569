#include "lyrics/LibraryEnricher.h"

#include "base/Log.h"
#include "database/ArtFiles.h"
#include "database/ArtStore.h"
#include "database/LibraryPaths.h"
#include "lib/image/DownloadedImage.h"
#include "lyrics/ArtworkHttp.h"
#include "lyrics/DeezerArtistImageClient.h"
#include "lyrics/ITunesArtClient.h"

#include <QString>

#include <algorithm>
#include <memory>
#include <system_error>
#include <unordered_set>
#include <variant>
#include <utility>
#include <vector>

namespace vorrata {

namespace {

constexpr std::string_view kComponent = "LibraryEnricher";
constexpr std::string_view kArtistKind = "artist";
constexpr std::string_view kAlbumKind = "album";

struct ArtistItem {
    std::string id;
    std::string name;
    std::optional<std::string> cachedURL;
};

struct AlbumItem {
    std::string id;
    std::string name;
    std::string artist;
};

QString trimmedLower(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toLower();
}

bool fileExists(const std::optional<std::string>& path) {
    if (!path) {
        return false;
    }
    std::error_code error;
    return std::filesystem::exists(*path, error);
}

bool storable(const QByteArray& bytes) {
    return isStorableDownloadedImage(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

std::string progressText(const char* what, size_t k, size_t n) {
    return std::string(what) + " (" + std::to_string(k) + "/" + std::to_string(n) + ")";
}

// Keeps one kind of search within the catalogue's published rate: a search is sent no sooner
// than `interval` after the previous one was answered, so however long a request spends on the
// way, the service never sees two closer together than the interval.
class Pacer {
public:
    Pacer(std::chrono::nanoseconds interval, LibraryEnricher::Sleep sleep)
        : mInterval(interval), mSleep(std::move(sleep)) {}

    QCoro::Task<void> wait(std::stop_token stop) {
        if (mInterval.count() > 0 && mLast) {
            const auto due = *mLast + mInterval;
            const auto now = std::chrono::steady_clock::now();
            if (due > now) {
                co_await mSleep(due - now, stop);
            }
        }
    }

    void answered() { mLast = std::chrono::steady_clock::now(); }

private:
    std::chrono::nanoseconds mInterval;
    LibraryEnricher::Sleep mSleep;
    std::optional<std::chrono::steady_clock::time_point> mLast;
};

// Passes every request to the transport it wraps and remembers whether the last one could not
// reach its service at all, which is how a lookup tells "no network" from "no picture".
class ReachabilityWatch final : public HttpTransport {
public:
    explicit ReachabilityWatch(HttpTransport& inner) : mInner(inner) {}

    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop) override {
        HttpResult result = co_await mInner.send(std::move(request), std::move(stop));
        const auto* error = std::get_if<HttpError>(&result);
        mUnreachable =
            error != nullptr && (*error == HttpError::Network || *error == HttpError::TimedOut);
        co_return result;
    }

    /** Whether the last request failed for want of a connection; false before the first. */
    [[nodiscard]] bool lastUnreachable() const noexcept { return mUnreachable; }

    /** Forgets the last request, so a lookup that sends nothing does not count as unreached. */
    void reset() noexcept { mUnreachable = false; }

private:
    HttpTransport& mInner;
    bool mUnreachable = false;
};

int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The ids of `kind` the catalogue had no picture for lately; none when that cannot be read
// (the items are then asked again, as before anything was remembered).
std::unordered_set<std::string> recentMisses(LibraryDatabase& database, std::string_view kind,
                                             int64_t now) {
    try {
        return ArtStore(database).missedArtLookups(kind,
                                                   now - LibraryEnricher::kRetryAfterSeconds);
    } catch (const std::exception&) {
        logCaught(kComponent, "reading the remembered picture lookups failed");
        return {};
    }
}

std::vector<ArtistItem> artistItems(LibraryDatabase& database,
                                    const std::unordered_set<std::string>& missed) {
    std::vector<ArtistPictureRow> rows;
    try {
        rows = ArtStore(database).artistPictureRows();
    } catch (const std::exception&) {
        // No artists to enrich this run; the next run reads the list again.
        logCaught(kComponent, "reading the artists to enrich failed");
        return {};
    }
    std::vector<ArtistItem> items;
    for (ArtistPictureRow& row : rows) {
        if (!row.id || !row.name || LibraryEnricher::isPlaceholderName(*row.name) ||
            row.artistImageUrl == "user_edit" || fileExists(row.artUri) ||
            missed.contains(*row.id)) {
            continue;
        }
        items.push_back({std::move(*row.id), std::move(*row.name), std::move(row.artistImageUrl)});
    }
    return items;
}

std::vector<AlbumItem> albumItems(LibraryDatabase& database,
                                  const std::unordered_set<std::string>& missed) {
    std::vector<AlbumCoverRow> rows;
    try {
        rows = ArtStore(database).albumCoverRows();
    } catch (const std::exception&) {
        // No albums to enrich this run; the next run reads the list again.
        logCaught(kComponent, "reading the albums to enrich failed");
        return {};
    }
    std::vector<AlbumItem> items;
    for (AlbumCoverRow& row : rows) {
        if (!row.id || !row.name || !row.artistName || trimmedLower(*row.name).isEmpty() ||
            trimmedLower(*row.artistName) == QLatin1String("unknown artist") ||
            fileExists(row.artPath) || missed.contains(*row.id)) {
            continue;
        }
        items.push_back({std::move(*row.id), std::move(*row.name), std::move(*row.artistName)});
    }
    return items;
}

} // namespace

LibraryEnricher::LibraryEnricher(LibraryDatabase& database, std::filesystem::path artistImagesDir,
                                 std::filesystem::path artDir,
                                 ResolveArtistImageURL resolveArtistImageURL,
                                 DownloadData downloadData, FetchAlbumArt fetchAlbumArt)
    : mDatabase(&database), mArtistImagesDir(std::move(artistImagesDir)),
      mArtDir(std::move(artDir)), mResolveArtistImageURL(std::move(resolveArtistImageURL)),
      mDownloadData(std::move(downloadData)), mFetchAlbumArt(std::move(fetchAlbumArt)),
      mNow(&systemSeconds) {}

void LibraryEnricher::setNetworkWait(std::function<bool()> lastLookupUnreachable, Sleep sleep,
                                     std::chrono::nanoseconds firstWait) {
    mLastLookupUnreachable = std::move(lastLookupUnreachable);
    mNetworkSleep = std::move(sleep);
    mFirstNetworkWait = firstWait;
}

bool LibraryEnricher::unreachable() const {
    return mLastLookupUnreachable && mLastLookupUnreachable();
}

void LibraryEnricher::rememberMiss(std::string_view kind, const std::string& id) {
    try {
        ArtStore(*mDatabase).rememberArtLookupMiss(kind, id, mNow());
    } catch (const std::exception&) {
        // Only the pause before the next lookup of this item is lost.
        logCaught(kComponent, "remembering the picture lookup of " + id + " failed");
    }
}

LibraryEnricher LibraryEnricher::online(LibraryDatabase& database, HttpTransport& transport,
                                        const OnlineServices& services, Sleep sleep) {
    auto artistPacer = std::make_shared<Pacer>(services.artistSearchInterval, sleep);
    auto albumPacer = std::make_shared<Pacer>(services.albumSearchInterval, sleep);
    auto watch = std::make_shared<ReachabilityWatch>(transport);
    ResolveArtistImageURL resolve =
        [watch, services, artistPacer](
            std::string name, std::stop_token stop) -> QCoro::Task<std::optional<std::string>> {
        co_await artistPacer->wait(stop);
        watch->reset();
        const auto url =
            co_await DeezerArtistImageClient::imageURL(*watch, services, std::move(name), stop);
        artistPacer->answered();
        if (!url) {
            co_return std::nullopt;
        }
        co_return url->toString(QUrl::FullyEncoded).toStdString();
    };
    DownloadData download = [watch, services](std::string address, std::stop_token stop) {
        watch->reset();
        return DeezerArtistImageClient::download(*watch, services, std::move(address), stop);
    };
    FetchAlbumArt fetch = [watch, services, albumPacer](
                              std::string artist, std::string album,
                              std::stop_token stop) -> QCoro::Task<std::optional<QByteArray>> {
        co_await albumPacer->wait(stop);
        watch->reset();
        auto url = co_await ITunesArtClient::artworkURL(*watch, services, std::move(artist),
                                                        std::move(album), stop);
        albumPacer->answered();
        if (!url) {
            co_return std::nullopt;
        }
        co_return co_await ArtworkHttp::downloadImage(
            *watch, services, url->toString(QUrl::FullyEncoded).toStdString(), stop);
    };
    LibraryEnricher enricher(database, LibraryPaths::artistImagesDirectory(),
                             LibraryPaths::artDirectory(), std::move(resolve), std::move(download),
                             std::move(fetch));
    enricher.setNetworkWait([watch] { return watch->lastUnreachable(); }, std::move(sleep));
    return enricher;
}

bool LibraryEnricher::isPlaceholderName(std::string_view name) {
    const QString folded = trimmedLower(name);
    return folded == QLatin1String("unknown artist") ||
           folded == QLatin1String("various artists") || folded == QLatin1String("various") ||
           folded == QLatin1String("va");
}

QCoro::Task<bool> LibraryEnricher::run(Progress progress, std::stop_token stop) {
    int stored = 0;
    std::chrono::nanoseconds networkWait = mFirstNetworkWait;
    try {
        // Each round reads the lists afresh, so a round after a wait asks only for what is
        // still missing and was not answered; it ends the run once no phase lacked a network.
        while (!stop.stop_requested()) {
            Round round;
            stored += co_await artistPhase(progress, stop, round);
            if (!stop.stop_requested()) {
                stored += co_await albumPhase(progress, stop, round);
            }
            if (!round.cutShort || stop.stop_requested()) {
                break;
            }
            if (round.reached) {
                networkWait = mFirstNetworkWait;
            }
            if (progress) {
                progress(std::string(kWaitingForNetwork));
            }
            if (mNetworkSleep) {
                co_await mNetworkSleep(networkWait, stop);
            }
            networkWait = std::min<std::chrono::nanoseconds>(networkWait * 2, kMaxNetworkWait);
        }
    } catch (...) {
        // Only bad_alloc gets here; the run ends as if stopped.
        logCaught(kComponent, "the run ended early");
    }
    co_return stored > 0;
}

QCoro::Task<int> LibraryEnricher::artistPhase(const Progress& progress, std::stop_token stop,
                                              Round& round) {
    int stored = 0;
    try {
        ArtStore(*mDatabase).clearVariousArtistsImage();
    } catch (const std::exception&) {
        // A leftover picture on the catch-all artist is cosmetic; the real artists still go on.
        logCaught(kComponent, "clearing the various-artists picture failed");
    }
    const std::vector<ArtistItem> items =
        artistItems(*mDatabase, recentMisses(*mDatabase, kArtistKind, mNow()));
    if (items.empty()) {
        co_return stored;
    }
    std::error_code folderError;
    std::filesystem::create_directories(mArtistImagesDir, folderError);

    for (size_t k = 0; k < items.size() && !stop.stop_requested(); ++k) {
        const ArtistItem& item = items[k];
        if (progress) {
            progress(progressText("Downloading artist images", k + 1, items.size()));
        }
        std::optional<std::string> address = item.cachedURL;
        if (!address) {
            address = co_await mResolveArtistImageURL(item.name, stop);
            if (stop.stop_requested()) {
                co_return stored;
            }
            if (!address) {
                if (unreachable()) {
                    round.cutShort = true;
                    co_return stored;
                }
                round.reached = true;
                rememberMiss(kArtistKind, item.id);
                continue;
            }
            try {
                ArtStore(*mDatabase).setArtistImageUrl(*address, item.id);
            } catch (const std::exception&) {
                // The address is only a shortcut for the next run; the picture is still fetched.
                logCaught(kComponent,
                          "storing the picture address of artist " + item.id + " failed");
            }
        }
        const std::optional<QByteArray> bytes = co_await mDownloadData(*address, stop);
        if (stop.stop_requested()) {
            co_return stored;
        }
        if (!bytes && unreachable()) {
            round.cutShort = true;
            co_return stored;
        }
        round.reached = true;
        if (!bytes || !storable(*bytes)) {
            rememberMiss(kArtistKind, item.id);
            continue;
        }
        std::filesystem::path picture;
        try {
            picture = ArtFiles::writeArtFile(
                item.id, std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())),
                mArtistImagesDir);
        } catch (const std::exception&) {
            // A refused id or a failed write: the columns stay as they were, and the artist is
            // tried again on the next run.
            logCaught(kComponent, "writing the image of artist " + item.id + " failed");
            continue;
        }
        try {
            ArtStore(*mDatabase).setArtistArt(*address, picture.string(), item.id);
            ++stored;
        } catch (const std::exception&) {
            // The artist is tried again on the next run; the others go on.
            logCaught(kComponent, "storing the picture of artist " + item.id + " failed");
        }
    }
    co_return stored;
}

QCoro::Task<int> LibraryEnricher::albumPhase(const Progress& progress, std::stop_token stop,
                                             Round& round) {
    int stored = 0;
    const std::vector<AlbumItem> items =
        albumItems(*mDatabase, recentMisses(*mDatabase, kAlbumKind, mNow()));
    for (size_t k = 0; k < items.size() && !stop.stop_requested(); ++k) {
        const AlbumItem& item = items[k];
        if (progress) {
            progress(progressText("Downloading album art", k + 1, items.size()));
        }
        const std::optional<QByteArray> bytes =
            co_await mFetchAlbumArt(item.artist, item.name, stop);
        if (stop.stop_requested()) {
            co_return stored;
        }
        if (!bytes && unreachable()) {
            round.cutShort = true;
            co_return stored;
        }
        round.reached = true;
        if (!bytes || !storable(*bytes)) {
            rememberMiss(kAlbumKind, item.id);
            continue;
        }
        try {
            ArtStore(*mDatabase)
                .setAlbumArtPath(
                    item.id,
                    std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())),
                    mArtDir);
            ++stored;
        } catch (const std::exception&) {
            // The album is tried again on the next run; the others go on.
            logCaught(kComponent, "storing the cover of album " + item.id + " failed");
        }
    }
    co_return stored;
}

} // namespace vorrata
