#pragma once

#include "database/LoudnessRows.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class Transaction;
class WriteTransaction;

/**
 * The loudness store's steps: five columns of songs that hold each song's measured loudness
 * and the file stamp it was measured under. Each runs inside the caller's transaction and
 * throws SqliteError unchanged.
 */
namespace LoudnessSteps {

/**
 * The condition under which a song's stored loudness is current: measured with today's
 * analysis version, and the file's size and modification time unchanged since. IS makes two
 * NULLs match. Every read of stored loudness applies it. Never throws but bad_alloc.
 */
[[nodiscard]] std::string currentLoudnessSQL();

/**
 * The songs whose stored loudness is not current, ordered by id, with the stamp the database
 * holds for each. Rows without an id or a file path cannot be measured and are left out.
 */
[[nodiscard]] std::vector<LoudnessJobItem> loudnessWork(Transaction& tx);

/**
 * Stores a song's measurement (an absent value as NULL) under today's measurement version and
 * the given stamp. An unknown id changes nothing.
 */
void saveLoudness(WriteTransaction& tx, const std::string& songId,
                  std::optional<double> loudnessLufs, std::optional<double> truePeakDb,
                  std::optional<int64_t> fileSize, std::optional<int64_t> lastModified);

/** How many songs have a current measurement, and how many have none. */
[[nodiscard]] LoudnessCounts loudnessCounts(Transaction& tx);

} // namespace LoudnessSteps
} // namespace vorrata
