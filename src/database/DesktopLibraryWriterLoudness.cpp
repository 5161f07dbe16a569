/*
 * Wraps the loudness steps in transactions of their own, one per call, so that each call's work
 * commits or rolls back as a unit.
 */
#include "database/DesktopLibraryWriter.h"

#include "database/LoudnessSteps.h"

namespace vorrata {

// Although it returns a list, this runs as a write, as loudnessCounts does, so it needs the write
// side of the database.
std::vector<LoudnessJobItem> DesktopLibraryWriter::loudnessWork() {
    return write([](WriteTransaction& tx) { return LoudnessSteps::loudnessWork(tx); });
}

void DesktopLibraryWriter::saveLoudness(const std::string& songId,
                                        std::optional<double> loudnessLufs,
                                        std::optional<double> truePeakDb,
                                        std::optional<int64_t> fileSize,
                                        std::optional<int64_t> lastModified) {
    write([&](WriteTransaction& tx) {
        LoudnessSteps::saveLoudness(tx, songId, loudnessLufs, truePeakDb, fileSize, lastModified);
    });
}

LoudnessCounts DesktopLibraryWriter::loudnessCounts() {
    return write([](WriteTransaction& tx) { return LoudnessSteps::loudnessCounts(tx); });
}

} // namespace vorrata
