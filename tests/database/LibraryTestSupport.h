#pragma once

#include "library/LibraryEdit.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {
class WriteTransaction;
}

namespace vorrata::test {

/** Points HOME at a new empty folder for the life of the object, then restores it. */
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return mPath; }

private:
    std::filesystem::path mPath;
    std::string mOldHome;
    bool mHadHome = false;
};

/** A path for a library file in a new empty folder; nothing is created at the path. */
[[nodiscard]] std::string newLibraryPath();

/** A songs row for a fixture; unnamed fields take harmless defaults. */
struct SongFixture {
    std::string id;
    std::string title = "Song";
    std::string artistName = "Artist";
    std::string albumName = "Album";
    std::string albumId = "album";
    std::string artistId = "artist";
    std::optional<std::string> albumArtist{};
    std::optional<int64_t> trackNumber{};
    std::optional<int64_t> discNumber{};
    int64_t durationMs = 200000;
    std::optional<std::string> filePath{}; // "/music/<id>.mp3" when absent
    std::optional<std::string> albumArtPath{};
    int64_t isFavorite = 0;
    std::optional<int64_t> year{};
    std::optional<std::string> mimeType{};
    std::optional<int64_t> bitrate{};
    std::optional<int64_t> fileSize = 4000000;
    int64_t lastModified = 1700000000;
    int64_t dateAdded = 1700000000000;
    std::optional<int64_t> lastPlayed{};
};

void insertSong(WriteTransaction& tx, const SongFixture& song);

/** An albums row; trackCount is stored deliberately wrong, as the lists must count live. */
void insertAlbum(WriteTransaction& tx, const std::string& id, const std::string& name,
                 std::optional<int64_t> year = std::nullopt,
                 std::optional<int64_t> lastPlayed = std::nullopt);

/** An artists row with stored counts that are deliberately wrong. */
void insertArtist(WriteTransaction& tx, const std::string& id, const std::string& name,
                  std::optional<std::string> artUri = std::nullopt,
                  std::optional<int64_t> lastPlayed = std::nullopt);

/** A playlists row with isAuto as given and nothing else set. */
void insertPlaylist(WriteTransaction& tx, const std::string& id, const std::string& name,
                    std::optional<int64_t> isAuto = 0);

/** Appends songs to a playlist at positions 0, 1, 2 ... */
void appendToPlaylist(WriteTransaction& tx, const std::string& playlistId,
                      const std::vector<std::string>& songIds);

/** Adds the five loudness columns to songs. */
void addLoudnessColumns(WriteTransaction& tx);

/** Stores a measurement stamped with the song's current size and modification time. */
void measure(WriteTransaction& tx, const std::string& songId, std::optional<double> lufs,
             std::optional<double> peakDb);

} // namespace vorrata::test

namespace vorrata {
class DesktopLibraryWriter;
} // namespace vorrata

namespace vorrata::test {

// Short reads and writes on a writer's own connection, for checking what the operations left.

/** Runs `sql` (one or more statements) in one write. */
void execute(DesktopLibraryWriter& writer, const std::string& sql);

/** The first column of the first row as an integer; absent for no row or NULL. */
[[nodiscard]] std::optional<int64_t> integerAt(DesktopLibraryWriter& writer,
                                               const std::string& sql);

/** The first column of every row as text, "NULL" for NULL. */
[[nodiscard]] std::vector<std::string> texts(DesktopLibraryWriter& writer, const std::string& sql);

/** The first column of every row as an integer, absent for NULL. */
[[nodiscard]] std::vector<std::optional<int64_t>> integers(DesktopLibraryWriter& writer,
                                                           const std::string& sql);

/** An edit with the given parts and no track details. */
template <class Kind>
[[nodiscard]] LibraryEdit makeEdit(std::string id, std::string deviceId, int64_t at, Kind change) {
    LibraryEdit edit;
    edit.id = std::move(id);
    edit.deviceId = std::move(deviceId);
    edit.at = at;
    edit.change.value = std::move(change);
    return edit;
}

} // namespace vorrata::test
