#pragma once

#include <string>
#include <vector>

namespace vorrata {

class WriteTransaction;

/**
 * The stored lyrics of songs (table song_lyrics, one row per song id): what the lookups found
 * and what the user typed (source 'user'). Every function runs inside the caller's write
 * transaction, creates the table when missing and throws SqliteError unchanged.
 */
namespace LyricsStore {

/** Creates song_lyrics when missing. */
void createTable(WriteTransaction& tx);

/** Deletes every stored lyrics row of the songs, the user's own included. */
void deleteRows(WriteTransaction& tx, const std::vector<std::string>& songIds);

/**
 * Deletes the songs' rows that the user did not enter, so the lyrics pass looks those songs
 * up again.
 */
void deleteNonUserRows(WriteTransaction& tx, const std::vector<std::string>& songIds);

} // namespace LyricsStore
} // namespace vorrata
