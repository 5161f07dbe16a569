#include "server/ExportRoutes.h"

#include "base/Log.h"
#include "database/DesktopLibraryReader.h"
#include "database/EditLogStore.h"
#include "database/LibraryPaths.h"
#include "lyrics_text/LyricsJson.h"
#include "server/ArtResolver.h"
#include "server/AudioTranscoder.h"
#include "server/Catalog.h"
#include "server/ManifestBuilder.h"
#include "server/Router.h"
#include "server/ServedFiles.h"
#include "server/RouteDependencies.h"
#include "server/ServerConfig.h"

#include <future>
#include <unordered_map>

namespace vorrata {
namespace {

constexpr const char* kOctetStream = "application/octet-stream";
constexpr std::string_view kComponent = "ExportRoutes";

/** The decoded path parameter; absent when the request has none. */
std::optional<std::string> parameter(const RouteRequest& request) {
    if (request.match.rawParameter.empty()) {
        return std::nullopt;
    }
    return RouteTable::decodeComponent(request.match.rawParameter);
}

// An image is served only from the folders the library keeps its pictures in: a link placed
// there must not hand out any other file of the machine.
HttpResponse imageFile(const std::optional<std::filesystem::path>& file,
                       const std::vector<std::filesystem::path>& folders) {
    if (!file) {
        return HttpResponse::empty(404);
    }
    return HttpResponse::fromFileInside(*file, std::string(ServedFiles::imageContentType(*file)),
                                        folders);
}

/** Where playlist pictures live: cropped covers, and the art folder. */
std::vector<std::filesystem::path> playlistImageFolders(const RouteDependencies& deps) {
    std::vector<std::filesystem::path> folders{deps.artDir};
    try {
        folders.push_back(LibraryPaths::coverCropsDirectory());
    } catch (const std::exception&) {
        // The art folder alone still serves every picture that is not a cropped cover.
        logCaught(kComponent, "the cropped covers' folder is unknown; serving the art folder");
    }
    return folders;
}

// How long a phone waits before it asks again for a song there was no room to convert.
constexpr int64_t kNoRoomRetrySeconds = 60;

bool isNoRoom(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ConversionNoRoom&) {
        return true;
    } catch (...) {
        return false;
    }
}

HttpResponse originalFile(const ManifestSongRow& song) {
    return HttpResponse::fromFile(song.filePath, song.mimeType.value_or(kOctetStream));
}

RouteReads& exportReads(const RouteDependencies& deps) {
    return deps.exportReads ? *deps.exportReads : deps.reads;
}

void music(const RouteDependencies& deps, const RouteRequest& request,
           const std::function<void(HttpResponse)>& reply) {
    std::optional<std::string> songId = parameter(request);
    if (!songId) {
        reply(HttpResponse::empty(404));
        return;
    }
    std::optional<ManifestSongRow> song;
    try {
        song = deps.reads.manifest->manifestSong(*songId);
    } catch (const std::exception&) {
        // The phone is answered as for a song it no longer has; the reason stays here.
        logCaught(kComponent, "reading song " + *songId + " failed; answering 404");
    }
    if (!song) {
        reply(HttpResponse::empty(404));
        return;
    }
    std::optional<ConversionConfig> conversion;
    try {
        conversion = deps.reads.choices->conversion(request.key.deviceId);
    } catch (const std::exception&) {
        // Without the settings the phone still gets its song, as it is stored.
        logCaught(kComponent,
                  "reading the conversion settings failed; serving " + *songId + " as stored");
    }
    if (!deps.transcoder || !conversion || !conversion->enabled ||
        !deps.transcoder->isLossless(song->mimeType, song->filePath)) {
        reply(originalFile(*song));
        return;
    }
    std::string source = song->filePath;
    deps.transcoder->convert(
        *songId, std::move(source), conversion->bitrate,
        [reply, song = std::move(*song)](std::optional<std::filesystem::path> file,
                                         std::exception_ptr error) {
            if (file) {
                reply(HttpResponse::fromFile(*file, "audio/mp4"));
                return;
            }
            if (isNoRoom(error)) {
                // The manifest named a converted copy: the original under its name would be
                // filed as one. The phone asks again later.
                log(kComponent, "no room to convert " + song.id + "; answering 503");
                reply(HttpResponse::unavailable(kNoRoomRetrySeconds));
                return;
            }
            log(kComponent,
                "convert failed for " + song.id + "; serving original: " + describeError(error));
            reply(originalFile(song));
        });
}

HttpResponse albumArt(const RouteDependencies& deps, const RouteRequest& request) {
    std::optional<std::string> albumId = parameter(request);
    if (!albumId) {
        return HttpResponse::empty(404);
    }
    return imageFile(ArtResolver(deps.artDir).albumArt(*albumId), {deps.artDir});
}

HttpResponse artistImage(const RouteDependencies& deps, const RouteRequest& request) {
    std::optional<std::string> artistId = parameter(request);
    if (!artistId) {
        return HttpResponse::empty(404);
    }
    std::optional<ManifestArtistRow> artist;
    try {
        artist = deps.reads.manifest->manifestArtist(*artistId);
    } catch (const std::exception&) {
        logCaught(kComponent, "reading artist " + *artistId + " failed; answering 404");
    }
    if (!artist) {
        return HttpResponse::empty(404);
    }
    return imageFile(ServedFiles::resolveArtFile(*artist, deps.artistImageDir),
                     {deps.artistImageDir});
}

HttpResponse playlistImage(const RouteDependencies& deps, const RouteRequest& request,
                           bool coverBackground) {
    std::optional<std::string> playlistId = parameter(request);
    if (!playlistId) {
        return HttpResponse::empty(404);
    }
    std::optional<ManifestPlaylistRow> playlist;
    try {
        playlist = deps.reads.manifest->manifestPlaylist(*playlistId);
    } catch (const std::exception&) {
        logCaught(kComponent, "reading playlist " + *playlistId + " failed; answering 404");
    }
    if (!playlist) {
        return HttpResponse::empty(404);
    }
    return imageFile(
        ArtResolver::fileIfExists(coverBackground ? playlist->coverBgPath : playlist->artPath),
        playlistImageFolders(deps));
}

// The song's stored lyrics as answered, the row read apart from the key.
HttpResponse lyricsOf(const RouteDependencies& deps, const std::string& songId) {
    std::optional<StoredLyrics> stored;
    try {
        stored = deps.reads.lyrics.storedLyrics(songId);
    } catch (const std::exception&) {
        logCaught(kComponent, "reading the lyrics of " + songId + " failed; answering 404");
    }
    if (!stored) {
        return HttpResponse::empty(404);
    }
    return HttpResponse::json(200, lyricsPayloadJson(std::move(*stored)));
}

HttpResponse lyrics(const RouteDependencies& deps, const RouteRequest& request) {
    std::optional<std::string> songId = parameter(request);
    if (!songId) {
        return HttpResponse::empty(404);
    }
    return lyricsOf(deps, *songId);
}

/**
 * The key reads of one lyrics request: a presented key is looked up with the song's row in one
 * statement, and the row is kept for the answer. Where that read cannot serve (the file lacks a
 * table, or the read failed) the key is read alone, so the check answers exactly as any keyed
 * route's, and the row is then read apart.
 */
class KeyWithLyrics final : public DeviceKeyReader {
public:
    KeyWithLyrics(LyricsReadStore& lyrics, DeviceKeyReader& keys, const std::string& songId)
        : mLyrics(lyrics), mKeys(keys), mSongId(songId) {}

    std::optional<DeviceKeyInfo> keyInfo(std::string_view key) override {
        std::optional<KeyedLyrics> read;
        try {
            read = mLyrics.keyedLyrics(key, mSongId);
        } catch (const std::exception&) {
            // Which of the two failed is for the reads apart to tell, and to log.
        }
        if (!read) {
            return mKeys.keyInfo(key);
        }
        mStored = std::move(read->lyrics);
        mRead = true;
        return std::move(read->key);
    }
    std::optional<DeviceKeyInfo> deviceKeyInfo(const std::string& deviceId) override {
        return mKeys.deviceKeyInfo(deviceId);
    }
    std::optional<KeyPermissions> devicePermissions(const std::string& deviceId) override {
        return mKeys.devicePermissions(deviceId);
    }

    /** Whether the row came with the key; it is then stored(). */
    [[nodiscard]] bool readRow() const noexcept { return mRead; }
    [[nodiscard]] std::optional<StoredLyrics>& stored() noexcept { return mStored; }

private:
    LyricsReadStore& mLyrics;
    DeviceKeyReader& mKeys;
    const std::string& mSongId;
    std::optional<StoredLyrics> mStored;
    bool mRead = false;
};

// The key check and the answer of a lyrics request without a body, sharing one read when the
// key reads are the library's own (a test may point them at a reader that fails).
HttpResponse admitAndAnswerLyrics(const RouteDependencies& deps, const HttpRequest& http,
                                  const RouteMatch& match, KeyCheck& key) {
    RouteReads& reads = deps.reads;
    std::string songId = RouteTable::decodeComponent(match.rawParameter);
    if (reads.keys != &reads.deviceStore || songId.empty()) {
        if (std::optional<HttpResponse> refusal = admitKeyed(*reads.keys, http, match, key)) {
            return std::move(*refusal);
        }
        return songId.empty() ? HttpResponse::empty(404) : lyricsOf(deps, songId);
    }
    KeyWithLyrics keys(reads.lyrics, reads.deviceStore, songId);
    if (std::optional<HttpResponse> refusal = admitKeyed(keys, http, match, key)) {
        return std::move(*refusal);
    }
    if (!keys.readRow()) {
        return lyricsOf(deps, songId);
    }
    if (!keys.stored()) {
        return HttpResponse::empty(404);
    }
    return HttpResponse::json(200, lyricsPayloadJson(std::move(*keys.stored())));
}

HttpResponse catalog(const RouteDependencies& deps, const RouteRequest& request) {
    std::string deviceId = parameter(request).value_or("");
    RouteReads& reads = exportReads(deps);
    bool canChoose = ServedFiles::canChooseSync(deviceId, *reads.keys);
    return HttpResponse::json(200, buildCatalog(*reads.manifest, *reads.choices, deps.artDir,
                                                deps.artistImageDir, deviceId, canChoose));
}

/** The reads of the manifest's reads beside its songs, which run at the same time. */
RouteReads& otherExportReads(const RouteDependencies& deps) {
    return deps.otherExportReads ? *deps.otherExportReads : exportReads(deps);
}

/** What of a manifest's inputs is the device's own: its choices and, off the device, more. */
void readDeviceInputs(const RouteDependencies& deps, const std::string& deviceId,
                      ManifestInputs& inputs) {
    RouteReads& reads = otherExportReads(deps);
    if (inputs.offDevice) {
        try {
            inputs.relaySeq = deps.edits.relayCursor();
        } catch (const std::exception&) {
            // The phone then asks the relay from its own cursor; the rest of the document holds.
            logCaught(kComponent, "manifest for " + deviceId + " goes without relaySeq");
        }
        try {
            inputs.syncSelection = reads.choices->syncSelection(deviceId);
        } catch (const std::exception&) {
            // The phone keeps the selection it has; the rest of the document holds.
            logCaught(kComponent, "manifest for " + deviceId + " goes without syncSelection");
        }
        inputs.canChooseSync = ServedFiles::canChooseSync(deviceId, *reads.keys);
    }
    inputs.syncRows = reads.choices->syncConfigRows(deviceId);
    inputs.conversion = reads.choices->conversion(deviceId);
}

/**
 * The device's own inputs as text: two devices whose texts are equal are sent the same
 * document over one library revision (the document names no device).
 */
std::string deviceInputsKey(const ManifestInputs& inputs) {
    std::string key = inputs.offDevice ? "off" : "on";
    key += '/' + std::to_string(inputs.conversion.enabled) + '/' +
           std::to_string(inputs.conversion.bitrate);
    for (const SyncConfigRow& row : inputs.syncRows) {
        key += '/' + std::to_string(static_cast<int>(row.syncType)) + ':' + row.targetId;
    }
    if (inputs.offDevice) {
        key += "/seq:" + (inputs.relaySeq ? std::to_string(*inputs.relaySeq) : "-");
        key += "/choose:" + (inputs.canChooseSync ? std::to_string(*inputs.canChooseSync) : "-");
        if (inputs.syncSelection) {
            key += "/whole:" + std::to_string(inputs.syncSelection->wholeLibrary);
            for (const SyncSelection::Target& target : inputs.syncSelection->targets) {
                key += '/' + target.kind + ':' + target.id;
            }
        }
    }
    return key;
}

/** The manifest's inputs but its songs, the device's own and the document's facts. */
void readLibraryButSongs(const RouteDependencies& deps, ManifestInputs& inputs) {
    ManifestReader& manifest = *otherExportReads(deps).manifest;
    inputs.artists = manifest.manifestArtists();
    inputs.albums = manifest.manifestAlbums();
    inputs.playlists = manifest.manifestPlaylists();
}

/**
 * What the manifest asks of the file system, found while its songs are read: each folder is
 * listed once (per-item listings cost seconds on a large library), and every listed album's
 * and artist's art is found and its time read ahead, a stat each, off the build's path.
 */
struct ExportFiles {
    ExportFiles(const RouteDependencies& deps, const ManifestInputs& inputs)
        : deps(deps), imageNames(ServedFiles::fileNames(deps.artistImageDir)), art(deps.artDir) {
        if (deps.transcoder && inputs.conversion.enabled) {
            convertedNames = ServedFiles::fileNames(deps.transcoder->cacheDir());
        }
        for (const ManifestAlbumRow& album : inputs.albums) {
            albumFiles.try_emplace(album.id, timed(findAlbumArt(album.id)));
        }
        for (const ManifestArtistRow& artist : inputs.artists) {
            artistFiles.try_emplace(artist.id, timed(findArtistImage(artist)));
        }
    }

    // The lookups of the build; an id not listed beforehand is looked up then.
    std::optional<std::filesystem::path> albumArt(const std::string& albumId) const {
        auto found = albumFiles.find(albumId);
        return found != albumFiles.end() ? found->second : findAlbumArt(albumId);
    }
    std::optional<std::filesystem::path> artistImage(const ManifestArtistRow& artist) const {
        auto found = artistFiles.find(artist.id);
        return found != artistFiles.end() ? found->second : findArtistImage(artist);
    }
    int64_t mtimeMillis(const std::filesystem::path& file) const {
        auto found = times.find(file.native());
        return found != times.end() ? found->second : ArtResolver::mtimeMillis(file);
    }

    std::optional<std::filesystem::path> findAlbumArt(const std::string& albumId) const {
        return art.albumArt(albumId);
    }
    std::optional<std::filesystem::path> findArtistImage(const ManifestArtistRow& artist) const {
        return ServedFiles::resolveArtFile(artist, deps.artistImageDir, &imageNames);
    }
    std::optional<std::filesystem::path> timed(std::optional<std::filesystem::path> file) {
        if (file) {
            times.try_emplace(file->native(), ArtResolver::mtimeMillis(*file));
        }
        return file;
    }

    const RouteDependencies& deps;
    std::set<std::string> imageNames;
    ArtFolderIndex art;
    std::set<std::string> convertedNames;
    std::unordered_map<std::string, std::optional<std::filesystem::path>> albumFiles;
    std::unordered_map<std::string, std::optional<std::filesystem::path>> artistFiles;
    std::unordered_map<std::string, int64_t> times; // by path
};

/** The library's commit count as `manifest`'s connection sees it; absent when unreadable. */
std::optional<int64_t> libraryRevision(ManifestReader& manifest) {
    try {
        return manifest.revision();
    } catch (const std::exception&) {
        // Without a revision the build is simply not shared.
        logCaught(kComponent, "reading the library revision failed; building alone");
        return std::nullopt;
    }
}

} // namespace

std::string lyricsPayloadJson(StoredLyrics stored) {
    LyricsPayload payload;
    payload.version = std::move(stored.version);
    if (stored.status == "found") {
        payload.status = LyricsStatus::Found;
        payload.synced = std::move(stored.synced);
        payload.plain = std::move(stored.plain);
    } else if (stored.status == "instrumental") {
        payload.status = LyricsStatus::Instrumental;
    } else {
        payload.status = LyricsStatus::None;
    }
    return LyricsJson::encode(payload);
}

namespace {

// Builds from `inputs`, whose device's own part is read; `deviceId` names it in the log.
std::string buildManifest(const RouteDependencies& deps, const std::string& deviceId,
                          ManifestInputs inputs) {
    inputs.hostName = ServerConfig::hostName();
    inputs.timestamp = deps.clock();
    // The songs are most of the reading. Everything else is read meanwhile on a thread of its
    // own, through the second reader, and fills only the inputs the songs' read leaves alone.
    // Declared after `inputs`, so leaving early waits for it before `inputs` goes.
    std::future<ExportFiles> otherReads = std::async(std::launch::async, [&] {
        readLibraryButSongs(deps, inputs);
        return ExportFiles(deps, inputs);
    });
    inputs.songs = exportReads(deps).manifest->manifestSongs();
    for (ManifestSongRow& song : inputs.songs) {
        if (!song.fileSize) {
            song.fileSize = ServedFiles::fileSize(song.filePath);
        }
    }
    const ExportFiles files = otherReads.get();

    ManifestLookups lookups{
        .artistImage = [&](const ManifestArtistRow& artist) { return files.artistImage(artist); },
        .albumArt = [&](const std::string& albumId) { return files.albumArt(albumId); },
        .exists =
            [](const std::optional<std::string>& path) {
                return ArtResolver::fileIfExists(path).has_value();
            },
        .isLossless =
            [&](const ManifestSongRow& song) {
                return deps.transcoder
                           ? deps.transcoder->isLossless(song.mimeType, song.filePath)
                           : AudioTranscoder::needsConversion(song.mimeType, song.filePath);
            },
        .convertedSize = [&](const std::string& songId) -> std::optional<int64_t> {
            // Only the copy at this device's rate is what it will be sent.
            const int64_t rate = inputs.conversion.bitrate;
            if (!AudioTranscoder::isUsableKey(songId) ||
                !files.convertedNames.count(AudioTranscoder::cacheFileName(songId, rate))) {
                return std::nullopt;
            }
            return ServedFiles::fileSize(deps.transcoder->cachedFile(songId, rate));
        },
        .mtimeMillis = [&](const std::filesystem::path& file) { return files.mtimeMillis(file); },
    };
    int dropped = 0;
    std::string document = ManifestBuilder::build(inputs, lookups, &dropped);
    if (dropped > 0) {
        log(kComponent, "manifest for " + deviceId + " left out " + std::to_string(dropped) +
                            " loudness values that are not finite numbers");
    }
    return document;
}

} // namespace

std::string manifestDocument(const RouteDependencies& deps, const std::string& deviceId,
                             bool offDevice) {
    ManifestInputs inputs;
    inputs.offDevice = offDevice;
    readDeviceInputs(deps, deviceId, inputs);
    return buildManifest(deps, deviceId, std::move(inputs));
}

void ManifestFlights::answer(const std::string& deviceId, bool offDevice,
                             std::function<void(HttpResponse)> reply) {
    std::optional<int64_t> revision = libraryRevision(*exportReads(mDeps).manifest);
    ManifestInputs inputs;
    inputs.offDevice = offDevice;
    try {
        readDeviceInputs(mDeps, deviceId, inputs);
    } catch (const std::exception& error) {
        log(kComponent, std::string("request failed; answering 500: ") + error.what());
        reply(HttpResponse::empty(500));
        return;
    }
    // Phones with the same choices are sent the same document, so they share its build too.
    std::string key;
    {
        std::lock_guard lock(mMutex);
        if (revision) {
            key = std::to_string(*revision) + '/' + deviceInputsKey(inputs);
            auto found = mWaiting.find(key);
            if (found != mWaiting.end()) {
                found->second.push_back(std::move(reply));
                ++mJoined;
                return;
            }
            mWaiting[key].push_back(std::move(reply));
        }
        ++mBuilds;
    }
    HttpResponse response = HttpResponse::empty(500);
    try {
        if (beforeBuild) {
            beforeBuild();
        }
        response = HttpResponse::json(200, std::make_shared<const std::string>(
                                               buildManifest(mDeps, deviceId, std::move(inputs))));
    } catch (const std::exception& error) {
        log(kComponent, std::string("request failed; answering 500: ") + error.what());
    }
    if (!revision) {
        reply(std::move(response));
        return;
    }
    std::vector<std::function<void(HttpResponse)>> waiting;
    {
        std::lock_guard lock(mMutex);
        auto found = mWaiting.find(key);
        waiting = std::move(found->second);
        mWaiting.erase(found);
    }
    for (auto& waiter : waiting) {
        waiter(response);
    }
}

int64_t ManifestFlights::builds() const {
    std::lock_guard lock(mMutex);
    return mBuilds;
}

int64_t ManifestFlights::joined() const {
    std::lock_guard lock(mMutex);
    return mJoined;
}

void addExportRoutes(Router& router, const RouteDependencies& deps) {
    const RouteDependencies* d = &deps;
    const RouteAdmission admission = keyAdmission(deps);
    auto inlineAnswer = [](RouteResponder respond) { return AnswerInline{std::move(respond)}; };
    // The two documents read the whole library: they run on a pool of their own, through a
    // reader of their own, so key checks, small reads and edit batches never wait behind them,
    // nor they behind a batch.
    // Phones that ask for the same manifest at once share one build; the waiting ones hold
    // no thread of the documents' pool.
    auto flights = std::make_shared<ManifestFlights>(deps);
    router.add(
        Route::Manifest,
        {admission,
         AnswerLater{[flights](const RouteRequest& r, std::function<void(HttpResponse)> reply) {
                         std::string deviceId = parameter(r).value_or("");
                         bool offDevice =
                             RouteTable::queryValue(r.match.rawQuery, "offDevice") == "1";
                         flights->answer(deviceId, offDevice, std::move(reply));
                     },
                     WorkLane::Documents}});
    router.add(Route::Catalog,
               {admission, AnswerOnPool{[d](const RouteRequest& r) { return catalog(*d, r); },
                                        WorkLane::Documents}});
    router.add(Route::AlbumArt,
               {admission, inlineAnswer([d](const RouteRequest& r) { return albumArt(*d, r); })});
    // The key and the row are read in one statement: a key check costs about as much as the
    // whole answer's read. Routes that touch files after their read keep the check apart.
    router.add(
        Route::Lyrics,
        {admission,
         AnswerWithKeyRead{[d](const HttpRequest& http, const RouteMatch& match, KeyCheck& key) {
                               return admitAndAnswerLyrics(*d, http, match, key);
                           },
                           [d](const RouteRequest& r) { return lyrics(*d, r); }}});
    router.add(Route::ArtistImage, {admission, inlineAnswer([d](const RouteRequest& r) {
                                        return artistImage(*d, r);
                                    })});
    router.add(Route::PlaylistImage, {admission, inlineAnswer([d](const RouteRequest& r) {
                                          return playlistImage(*d, r, false);
                                      })});
    router.add(Route::PlaylistCoverBg, {admission, inlineAnswer([d](const RouteRequest& r) {
                                            return playlistImage(*d, r, true);
                                        })});
    // The song's row is read on the work pool, as other blocking work is, never on the
    // connection's thread; only a conversion answers later.
    router.add(Route::Music, {admission, AnswerLater{[d](const RouteRequest& r,
                                                         std::function<void(HttpResponse)> reply) {
                                                         music(*d, r, reply);
                                                     },
                                                     WorkLane::Writes}});
}

} // namespace vorrata
