/*
 * Runs each loudness step in a transaction of its own: the two queries in a read, the save in a
 * write. No result is kept between calls.
 */
#include "database/LoudnessStore.h"

#include "database/LibraryDatabase.h"
#include "database/LoudnessSteps.h"

namespace vorrata {

std::vector<LoudnessJobItem> LoudnessStore::loudnessWork() {
    return mDb.read([](ReadTransaction& tx) { return LoudnessSteps::loudnessWork(tx); });
}

// The stamp is passed on as given, not read again, since the song may have changed after the work
// list was read.
void LoudnessStore::saveLoudness(const std::string& songId, std::optional<double> loudnessLufs,
                                 std::optional<double> truePeakDb, std::optional<int64_t> fileSize,
                                 std::optional<int64_t> lastModified) {
    mDb.write([&](WriteTransaction& tx) {
        LoudnessSteps::saveLoudness(tx, songId, loudnessLufs, truePeakDb, fileSize, lastModified);
    });
}

LoudnessCounts LoudnessStore::loudnessCounts() {
    return mDb.read([](ReadTransaction& tx) { return LoudnessSteps::loudnessCounts(tx); });
}

} // namespace vorrata
