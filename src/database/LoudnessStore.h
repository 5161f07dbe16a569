#pragma once

#include "database/LoudnessRows.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryDatabase;

/**
 * The loudness store: each song's measured loudness and the file stamp it was measured under,
 * in columns of songs.
 */
class LoudnessStore {
public:
    /** Works on `database`, which must outlive the store. */
    explicit LoudnessStore(LibraryDatabase& database) : mDb(database) {}

    /**
     * The songs whose stored loudness is not current, ordered by id, with the stamp the
     * database holds for each. Rows without an id or a file path cannot be measured and are
     * left out. One read. Throws SqliteError.
     */
    [[nodiscard]] std::vector<LoudnessJobItem> loudnessWork();

    /**
     * Stores a song's measurement (an absent value as NULL) under today's measurement
     * version and the given stamp, which should be the one the work list carried. An
     * unknown id changes nothing. One write transaction. Throws SqliteError.
     */
    void saveLoudness(const std::string& songId, std::optional<double> loudnessLufs,
                      std::optional<double> truePeakDb, std::optional<int64_t> fileSize,
                      std::optional<int64_t> lastModified);

    /**
     * How many songs have a current measurement, and how many have none. One read. Throws
     * SqliteError.
     */
    [[nodiscard]] LoudnessCounts loudnessCounts();

private:
    LibraryDatabase& mDb;
};

} // namespace vorrata
