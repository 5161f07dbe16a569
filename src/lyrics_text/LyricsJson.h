#pragma once

#include "lyrics_text/LRCLIBRecord.h"
#include "lyrics_text/LyricsPayload.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/*
 * The JSON forms of lyrics: the payload sent to paired devices and the records of the online
 * lyrics service. Decoding is strict (a wrong type fails) and never throws on bad input; all
 * functions are pure and may run on any thread.
 */
namespace vorrata::LyricsJson {

/**
 * {"status", "synced", "plain", "version"} in that order; absent texts are left out. Invalid
 * UTF-8 in a text is replaced, never fatal. Never throws but bad_alloc.
 */
[[nodiscard]] std::string encode(const LyricsPayload& payload);

/**
 * The payload of a JSON object: "status" (one of the three texts) and "version" (a string) are
 * required; "synced" and "plain" may be missing or null. Absent when anything else is wrong.
 */
[[nodiscard]] std::optional<LyricsPayload> decodePayload(std::string_view json);

/**
 * One record: "id" an integer (a fractional number fails), "trackName", "artistName" strings,
 * "duration" any number, "instrumental" a boolean; "albumName", "plainLyrics" and
 * "syncedLyrics" strings, missing or null. Other keys are ignored. Absent on any fault.
 */
[[nodiscard]] std::optional<LRCLIBRecord> decodeRecord(std::string_view json);

/** An array of records; absent when it is no array or any element fails to decode. */
[[nodiscard]] std::optional<std::vector<LRCLIBRecord>> decodeRecords(std::string_view json);

} // namespace vorrata::LyricsJson
