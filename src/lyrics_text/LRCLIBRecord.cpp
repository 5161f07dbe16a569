/*
 * Reduces a service record to the status, texts and version that are stored for a song.
 */
#include "lyrics_text/LRCLIBRecord.h"

#include "lyrics_text/LyricsVersion.h"

namespace vorrata {
namespace {

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (text && !text->empty()) {
        return text;
    }
    return std::nullopt;
}

} // namespace

LyricsPayload lyricsPayload(const LRCLIBRecord& record) {
    LyricsPayload payload;
    if (record.instrumental) {
        payload.status = LyricsStatus::Instrumental;
    } else {
        payload.synced = nonEmpty(record.syncedLyrics);
        payload.plain = nonEmpty(record.plainLyrics);
        payload.status = payload.synced || payload.plain ? LyricsStatus::Found : LyricsStatus::None;
    }
    // Made from the texts as kept, after empty ones are dropped, so the version describes what is
    // stored and not what the service sent.
    payload.version = LyricsVersion::make(payload.synced, payload.plain);
    return payload;
}

} // namespace vorrata
