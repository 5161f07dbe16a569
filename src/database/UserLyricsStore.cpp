// The lyrics operations the user starts. Unlike the lyrics pass they check nothing about the
// song's state: the user looked at this song just now, so the choice simply wins.

#include "database/UserLyricsStore.h"

#include "database/LibraryDatabase.h"
#include "database/LyricsStore.h"
#include "database/TagQueueSteps.h"
#include "lyrics_text/LRCLIBRecord.h"

namespace vorrata {
namespace {

// The text that would go into the file: synced when there is any, else plain.
std::optional<std::string> textForFile(std::optional<std::string> synced,
                                       std::optional<std::string> plain) {
    // An empty string counts as no text, so an empty synced value falls through to plain, and two
    // empty ones give nothing.
    if (synced && !synced->empty()) {
        return synced;
    }
    if (plain && !plain->empty()) {
        return plain;
    }
    return std::nullopt;
}

// The song's file path when its file takes tags; absent otherwise or for an unknown song.
std::optional<std::string> writableFile(Transaction& tx, const std::string& songId,
                                        std::optional<std::string>* lyrics) {
    auto song = tx.prepare("SELECT filePath, lyrics FROM songs WHERE id = ?");
    song.bindAll(songId);
    if (!song.step()) {
        return std::nullopt;
    }
    auto path = song.row().optional<std::string>("filePath");
    // Filled before the path is checked, so it is set even when the file turns out not to take
    // tags. saveLyricsToFile passes null because it overwrites the column without comparing.
    if (lyrics) {
        *lyrics = song.row().optional<std::string>("lyrics");
    }
    if (!path || !TagQueueSteps::takesTagWrite(*path)) {
        return std::nullopt;
    }
    return path;
}

} // namespace

void UserLyricsStore::chooseLyrics(const std::string& songId, const LRCLIBRecord& record,
                                   int64_t checkedAt) {
    // Worked out before the transaction opens, so the write covers only the row itself.
    const LyricsPayload payload = lyricsPayload(record);
    mDb.write([&](WriteTransaction& tx) {
        LyricsStore::upsertLyrics(tx, songId, lyricsStatusText(payload.status), payload.synced,
                                  payload.plain, LyricsSource::User, record.id, checkedAt);
    });
}

void UserLyricsStore::writeLyricsStatus(const std::string& songId, int64_t checkedAt,
                                        std::string_view status, LyricsSource source) {
    mDb.write([&](WriteTransaction& tx) {
        LyricsStore::upsertLyrics(tx, songId, status, std::nullopt, std::nullopt, source,
                                  std::nullopt, checkedAt);
    });
}

void UserLyricsStore::removeLyrics(const std::string& songId, int64_t checkedAt) {
    writeLyricsStatus(songId, checkedAt, lyricsStatusText(LyricsStatus::None), LyricsSource::User);
}

bool UserLyricsStore::canSaveLyricsToFile(const std::string& songId) {
    return mDb.read([&](ReadTransaction& tx) {
        std::optional<std::string> tagLyrics;
        if (!writableFile(tx, songId, &tagLyrics)) {
            return false;
        }
        auto stored = tx.prepare("SELECT source, synced, plain FROM song_lyrics WHERE songId = ?");
        stored.bindAll(songId);
        if (!stored.step()) {
            return false;
        }
        const auto row = stored.row();
        const auto text =
            textForFile(row.optional<std::string>("synced"), row.optional<std::string>("plain"));
        const auto source = row.optional<std::string>("source");
        // A missing source equals neither name and is refused as well. So is "file", which
        // saveLyricsToFile sets on automatic rows: once saved, they are not offered again.
        if (!text || (source != "lrclib" && source != "user")) {
            return false;
        }
        // An absent tag differs from every text, so a song without lyrics in its row gives true; a
        // row already holding the same text gives false.
        return tagLyrics != text;
    });
}

bool UserLyricsStore::saveLyricsToFile(const std::string& songId) {
    return mDb.write([&](WriteTransaction& tx) {
        // The path and the text are checked again inside the write transaction, because the rows
        // may have changed since canSaveLyricsToFile answered. The source and the present tag are
        // not compared here, so a repeated call stores the same text and flags the song again.
        if (!writableFile(tx, songId, nullptr)) {
            return false;
        }
        auto stored = tx.prepare("SELECT * FROM song_lyrics WHERE songId = ?");
        stored.bindAll(songId);
        if (!stored.step()) {
            return false;
        }
        const auto text = textForFile(stored.row().optional<std::string>("synced"),
                                      stored.row().optional<std::string>("plain"));
        if (!text) {
            return false;
        }
        // Text and flag change together: pendingTagWrites picks the song up by the flag and takes
        // the lyrics from this same row. A flag without the text would send the old lyrics to the
        // file.
        tx.prepare("UPDATE songs SET lyrics = ?, pendingTagWrite = 1 WHERE id = ?")
            .bindAll(*text, songId)
            .run();
        // A user's row keeps its source, which is what shields it from automatic lookups. A NULL
        // source stays too, since comparing NULL with <> is not true in SQL.
        tx.prepare("UPDATE song_lyrics SET source = 'file' WHERE songId = ? AND source <> 'user'")
            .bindAll(songId)
            .run();
        return true;
    });
}

} // namespace vorrata
