/*
 * Keeps album covers and artist pictures as files in a folder and their paths in the library rows.
 * A picture passes through three stages: its file is written under a name built from a checked id,
 * the rows are updated in a transaction, and only then are the files it supersedes removed. Covers
 * have one fixed name per extension, while artist pictures carry a time in their name and so need
 * a pattern match to find the older ones. The remaining methods change artist columns alone or
 * look up the link between a song and its album.
 */
#include "database/DesktopLibraryWriter.h"

#include "base/AtomicFile.h"
#include "base/Clock.h"
#include "database/ImageFormat.h"
#include "library/TagWriteTargets.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vorrata {
namespace {

// An extension that imageFileExtension can return has to be listed here, or a superseded picture
// of that type stays on disk.
constexpr std::array<std::string_view, 3> kCoverExtensions{"jpg", "png", "webp"};
constexpr std::array<std::string_view, 4> kArtistExtensions{"jpg", "jpeg", "png", "webp"};

// Album and artist ids are MD5 digests, but they also arrive from phones and the relay: only
// the hexadecimal form may name a file, so no id can reach another folder or a hidden name.
bool isHexId(std::string_view id) {
    // An MD5 digest in hexadecimal has 32 characters, well within the limit of 128. Dots, slashes
    // and the empty string all fail the test.
    return !id.empty() && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// The file `<id><rest>` in `folder`, refused unless it resolves (links included) to a file
// directly inside the folder. The folder must exist.
std::filesystem::path imageFileIn(const std::filesystem::path& folder, std::string_view id,
                                  std::string_view rest) {
    if (!isHexId(id)) {
        throw std::invalid_argument("an image file name needs a hexadecimal id");
    }
    // The folder is resolved first so that the comparison below sets one resolved path against
    // another, even when the folder itself is reached through a link.
    const auto base = std::filesystem::weakly_canonical(std::filesystem::absolute(folder));
    auto path = base / (std::string(id) + std::string(rest));
    // Resolving the full path follows a link already lying under that name. If it points
    // elsewhere, the parent differs from the base and the write is refused.
    if (std::filesystem::weakly_canonical(path).parent_path() != base) {
        throw std::invalid_argument("image file " + path.string() + " leaves its folder");
    }
    return path;
}

// Used for cleanup only, where a file that is already gone or cannot be removed must not turn a
// finished operation into a failure.
void removeQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// For a kept ab12.png this removes ab12.jpg and ab12.webp. The path's extension includes its dot,
// hence the dot added in the comparison.
void removeOtherCoverFiles(const std::filesystem::path& cover, const std::string& albumId) {
    const auto kept = cover.extension().string();
    for (auto extension : kCoverExtensions) {
        if (kept != "." + std::string(extension)) {
            removeQuietly(cover.parent_path() / (albumId + "." + std::string(extension)));
        }
    }
}

// Listing failures only leave older pictures behind; they never fail the operation.
void removeOlderArtistFiles(const std::filesystem::path& picture, const std::string& artistId) {
    std::error_code error;
    std::filesystem::directory_iterator entries(picture.parent_path(), error);
    if (error) {
        return;
    }
    // Matches are collected before anything is deleted, because it is unspecified whether a
    // directory iterator notices files removed while it runs.
    std::vector<std::filesystem::path> older;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        const auto name = it->path().filename();
        // The new picture matches the pattern too, so it has to be excluded by name.
        if (name != picture.filename() &&
            DesktopLibraryWriter::isArtistImageFile(name.string(), artistId)) {
            older.push_back(it->path());
        }
    }
    for (const auto& path : older) {
        removeQuietly(path);
    }
}

struct AlbumSong {
    std::string id;
    std::optional<std::string> filePath;
};

// Reads the whole list before returning, so the caller can update the songs table without a SELECT
// still open on it.
std::vector<AlbumSong> songsOfAlbum(Transaction& tx, const std::string& albumId) {
    auto statement = tx.prepare("SELECT id, filePath FROM songs WHERE albumId = ?");
    statement.bindAll(albumId);
    std::vector<AlbumSong> songs;
    while (statement.step()) {
        auto row = statement.row();
        songs.push_back({row.get<std::string>("id"), row.optional<std::string>("filePath")});
    }
    return songs;
}

} // namespace

bool DesktopLibraryWriter::takesTagWrite(const std::string& filePath) {
    return TagWriteTargets::hasWritableFormat(filePath) && !ManagedMusicLibrary::contains(filePath);
}

// Accepts the id alone or the id, a dash and more text, followed by a known extension. For id
// ab12, both ab12.jpg and ab12-1700000000000.png match, while ab123.jpg and ab12-5.gif do not. The
// comparison is case sensitive.
bool DesktopLibraryWriter::isArtistImageFile(std::string_view name,
                                             std::string_view artistId) noexcept {
    for (auto extension : kArtistExtensions) {
        // Counts the dot as well. The length test comes before the indexing, so a name shorter
        // than the suffix is skipped without reading out of range.
        const size_t suffixSize = extension.size() + 1;
        if (name.size() < suffixSize || name[name.size() - suffixSize] != '.' ||
            name.substr(name.size() - extension.size()) != extension) {
            continue;
        }
        if (name.substr(0, name.size() - suffixSize) == artistId) {
            return true;
        }
        // The minimum length leaves room for the id, the dash and the suffix without overlap. With
        // id ab12 and .jpg that is 4 + 1 + 4 = 9 characters, which also keeps the index of the
        // dash in range.
        if (name.size() >= artistId.size() + 1 + suffixSize &&
            name.substr(0, artistId.size()) == artistId && name[artistId.size()] == '-') {
            return true;
        }
    }
    return false;
}

// Takes the extension from the image data, and replaces an existing cover of the same name in
// place. Touches no rows; storeCover does that.
std::filesystem::path DesktopLibraryWriter::writeArtFile(const std::string& albumId,
                                                         std::string_view imageData,
                                                         const std::filesystem::path& folder) {
    const std::string extension = imageFileExtension(imageData);
    // Checked here as well as in imageFileIn, so that a bad id is refused before the folder is
    // created.
    if (!isHexId(albumId)) {
        throw std::invalid_argument("an image file name needs a hexadecimal id");
    }
    std::filesystem::create_directories(folder);
    auto path = imageFileIn(folder, albumId, "." + extension);
    writeFileAtomically(path, imageData);
    return path;
}

namespace {

// The cover file first, then the rows in one transaction, then the files of other extensions:
// a failure at any step leaves every row naming a file that exists.
template <class UpdateRows>
void storeCover(DesktopLibraryWriter& writer, const std::string& albumId,
                std::string_view imageData, const std::filesystem::path& folder,
                UpdateRows&& updateRows) {
    // Empty image data leaves the file and the rows as they are; it does not clear the cover.
    if (imageData.empty()) {
        return;
    }
    const auto cover = DesktopLibraryWriter::writeArtFile(albumId, imageData, folder);
    const std::string path = cover.string();
    writer.write([&](WriteTransaction& tx) {
        // The caller's song updates and the album update share this transaction, so songs and
        // album never commit with different covers.
        updateRows(tx, path);
        auto album = tx.prepare("UPDATE albums SET artPath = ? WHERE id = ?");
        album.bindAll(path, albumId);
        album.run();
    });
    // Reached only when the transaction did not throw. Until then the rows may still name a file
    // of another extension.
    removeOtherCoverFiles(cover, albumId);
}

} // namespace

// Unlike setAlbumArtPath, this also sets pendingTagWrite, which depends on each song's own file,
// so the songs are updated one by one.
void DesktopLibraryWriter::setAlbumArt(const std::string& albumId, std::string_view imageData,
                                       const std::filesystem::path& folder) {
    storeCover(
        *this, albumId, imageData, folder, [&](WriteTransaction& tx, const std::string& path) {
            auto update =
                tx.prepare("UPDATE songs SET albumArtPath = ?, pendingTagWrite = ? WHERE id = ?");
            for (const auto& song : songsOfAlbum(tx, albumId)) {
                // A song without a file path gets 0, as does one whose file takesTagWrite turns
                // down.
                const bool flag = song.filePath && takesTagWrite(*song.filePath);
                // One prepared statement serves all songs, and it has to be reset before it can be
                // bound and run again.
                update.reset();
                update.bindAll(path, flag ? 1 : 0, song.id);
                update.run();
            }
        });
}

// Leaves pendingTagWrite untouched. With the same value for every song, a single UPDATE covers the
// album.
void DesktopLibraryWriter::setAlbumArtPath(const std::string& albumId, std::string_view imageData,
                                           const std::filesystem::path& folder) {
    storeCover(*this, albumId, imageData, folder,
               [&](WriteTransaction& tx, const std::string& path) {
                   auto songs = tx.prepare("UPDATE songs SET albumArtPath = ? WHERE albumId = ?");
                   songs.bindAll(path, albumId);
                   songs.run();
               });
}

// Returns the path of the new file, which is also what artUri then holds. The older pictures stay
// until the row names the new one.
std::string DesktopLibraryWriter::setArtistImage(const std::string& artistId,
                                                 std::string_view imageData,
                                                 const std::filesystem::path& folder) {
    if (!isHexId(artistId)) {
        throw std::invalid_argument("an image file name needs a hexadecimal id");
    }
    std::filesystem::create_directories(folder);
    // At 1700000000000 a PNG for id ab12 is named ab12-1700000000000.png, so a new picture
    // normally gets a new path instead of overwriting the current one.
    const std::string name =
        "-" + std::to_string(nowMillis()) + "." + std::string(imageFileExtension(imageData));
    const auto picture = imageFileIn(folder, artistId, name);
    std::error_code error;
    // Two pictures in one millisecond share a name: the second replaces the first in place.
    const bool replacesFile = std::filesystem::exists(picture, error);
    writeFileAtomically(picture, imageData);
    const std::string path = picture.string();
    try {
        write([&](WriteTransaction& tx) {
            auto update =
                tx.prepare("UPDATE artists SET artUri = ?, artistImageUrl = ? WHERE id = ?");
            update.bindAll(path, "user_edit", artistId);
            update.run();
        });
    } catch (...) {
        // A failed row update takes the new file back. A file that replaced an existing one stays,
        // because the row may already name that path.
        if (!replacesFile) {
            removeQuietly(picture);
        }
        throw;
    }
    removeOlderArtistFiles(picture, artistId);
    return path;
}

// Records a picture already on disk. Without an image URL the stored artistImageUrl is kept, not
// cleared.
void DesktopLibraryWriter::setArtistArt(const std::optional<std::string>& imageUrl,
                                        const std::string& picturePath,
                                        const std::string& artistId) {
    write([&](WriteTransaction& tx) {
        if (imageUrl) {
            auto update =
                tx.prepare("UPDATE artists SET artUri = ?, artistImageUrl = ? WHERE id = ?");
            update.bindAll(picturePath, *imageUrl, artistId);
            update.run();
        } else {
            auto update = tx.prepare("UPDATE artists SET artUri = ? WHERE id = ?");
            update.bindAll(picturePath, artistId);
            update.run();
        }
    });
}

void DesktopLibraryWriter::setArtistImageUrl(const std::string& value,
                                             const std::string& artistId) {
    write([&](WriteTransaction& tx) {
        auto update = tx.prepare("UPDATE artists SET artistImageUrl = ? WHERE id = ?");
        update.bindAll(value, artistId);
        update.run();
    });
}

// Matches by name, ignoring ASCII case, and clears only the two columns; picture files stay on
// disk.
void DesktopLibraryWriter::clearVariousArtistsImage() {
    write([](WriteTransaction& tx) {
        tx.exec("UPDATE artists SET artistImageUrl = NULL, artUri = NULL\n"
                "WHERE name = 'Various Artists' COLLATE NOCASE");
    });
}

// There is no ORDER BY, so which song comes back is not fixed. An album without songs gives
// nothing.
std::optional<std::string> DesktopLibraryWriter::anySongOfAlbum(const std::string& albumId) {
    return read([&](ReadTransaction& tx) -> std::optional<std::string> {
        auto statement = tx.prepare("SELECT id FROM songs WHERE albumId = ? LIMIT 1");
        statement.bindAll(albumId);
        if (!statement.step()) {
            return std::nullopt;
        }
        return statement.row().optional<std::string>("id");
    });
}

// An unknown song and a song whose albumId is NULL both give nothing.
std::optional<std::string> DesktopLibraryWriter::albumIdOfSong(const std::string& songId) {
    return read([&](ReadTransaction& tx) -> std::optional<std::string> {
        auto statement = tx.prepare("SELECT albumId FROM songs WHERE id = ?");
        statement.bindAll(songId);
        if (!statement.step()) {
            return std::nullopt;
        }
        return statement.row().optional<std::string>("albumId");
    });
}

} // namespace vorrata
