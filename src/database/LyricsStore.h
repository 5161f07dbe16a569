#pragma once

#include "database/LyricsSource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

class Transaction;
class WriteTransaction;

/*
 * The song_lyrics table: one row per song whose lyrics have been looked at. A row whose
 * source is "user" belongs to the user and is never replaced or deleted by automatic work.
 * Every step here runs inside the caller's transaction and throws SqliteError unchanged.
 */
namespace LyricsStore {

/** How long a replaceable row waits before it is looked up again: 30 days, in seconds. */
inline constexpr int64_t kRecheckInterval = 2592000;

/**
 * The condition, over the aliases s (songs) and l (a LEFT JOIN of song_lyrics), under which a
 * song still needs lyrics: without `retry` only songs without a row; with it also rows that
 * automatic results may replace, once checked more than 30 days before `now` (seconds).
 * Never throws but bad_alloc. Any thread.
 */
[[nodiscard]] std::string needsLyricsClause(int64_t now, bool retry);

/**
 * True when the song has a row that automatic results may not replace: the user's, found
 * lyrics from the service, instrumental or none rows, and file or sidecar rows with synced text.
 * False without a row.
 */
[[nodiscard]] bool hasIrreplaceableRow(Transaction& tx, const std::string& songId);

/**
 * Writes one whole row (replacing the song's earlier row); the version is computed from `synced`
 * and `plain`.
 */
void upsertLyrics(WriteTransaction& tx, const std::string& songId, std::string_view status,
                  const std::optional<std::string>& synced, const std::optional<std::string>& plain,
                  LyricsSource source, std::optional<int64_t> lrclibId, int64_t checkedAt);

/**
 * Stores lyrics the user typed, as the user's: timed text as synced, other text as plain
 * (both "found", untrimmed), text that is blank after trimming as "none". `checkedAt` is in
 * seconds since 1970.
 */
void saveUserLyrics(WriteTransaction& tx, const std::string& songId, const std::string& text,
                    int64_t checkedAt);

/**
 * Forgets the automatic rows of the songs, so they are looked up again; the user's rows stay.
 * An empty list runs nothing.
 */
/** Deletes every stored lyrics row of the songs, the user's own included. */
void deleteRows(WriteTransaction& tx, const std::vector<std::string>& songIds);

void deleteNonUserRows(WriteTransaction& tx, const std::vector<std::string>& songIds);

} // namespace LyricsStore
} // namespace vorrata
