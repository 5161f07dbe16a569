#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/**
 * One song whose stored loudness is missing or stale, with the file stamp the database held
 * when the work list was read. The measurement is saved under exactly this stamp, so a file
 * that changes while it is measured is listed again after the next scan.
 */
struct LoudnessJobItem {
    std::string id;
    std::string filePath;
    std::optional<int64_t> fileSize;     // absent where the library has no size
    std::optional<int64_t> lastModified; // absent where the library has no time

    bool operator==(const LoudnessJobItem&) const = default;
};

/** Songs whose stored loudness is current, and the rest of the library. */
struct LoudnessCounts {
    int64_t measured = 0;
    int64_t pending = 0;

    bool operator==(const LoudnessCounts&) const = default;
};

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
