// The loudness store: five columns of songs that hold each song's measured loudness and the
// file stamp (measurement version, file size, modification time) it was measured under. A
// measurement counts only while its stamp matches the row, so a rescan that records a new
// size or time makes it stale without anyone deleting it.

#include "database/LoudnessSteps.h"

#include "lib/sqlite/Transaction.h"
#include "library/Normalization.h"

namespace vorrata::LoudnessSteps {

std::string currentLoudnessSQL() {
    return "(loudnessVersion IS " + std::to_string(Normalization::kLoudnessVersion) +
           " AND loudnessSize IS fileSize AND loudnessMtime IS lastModified)";
}

std::vector<LoudnessJobItem> loudnessWork(Transaction& tx) {
    auto statement = tx.prepare("SELECT id, filePath, fileSize, lastModified FROM songs\n"
                                "WHERE NOT " +
                                currentLoudnessSQL() + " ORDER BY id");
    std::vector<LoudnessJobItem> items;
    while (statement.step()) {
        auto row = statement.row();
        auto id = row.optional<std::string>("id");
        auto filePath = row.optional<std::string>("filePath");
        // A row that cannot be measured must not cost the rest of the library its
        // measurements: it is left out instead of failing the list.
        if (!id || !filePath) {
            continue;
        }
        items.push_back(LoudnessJobItem{std::move(*id), std::move(*filePath),
                                        row.optional<int64_t>("fileSize"),
                                        row.optional<int64_t>("lastModified")});
    }
    return items;
}

void saveLoudness(WriteTransaction& tx, const std::string& songId,
                  std::optional<double> loudnessLufs, std::optional<double> truePeakDb,
                  std::optional<int64_t> fileSize, std::optional<int64_t> lastModified) {
    tx.prepare("UPDATE songs SET loudnessLufs = ?, truePeakDb = ?, loudnessVersion = ?,\n"
               "    loudnessSize = ?, loudnessMtime = ? WHERE id = ?")
        .bindAll(loudnessLufs, truePeakDb, int64_t{Normalization::kLoudnessVersion}, fileSize,
                 lastModified, songId)
        .run();
}

LoudnessCounts loudnessCounts(Transaction& tx) {
    auto countOf = [&](const std::string& sql) -> int64_t {
        auto statement = tx.prepare(sql);
        return statement.step() ? statement.row().get<int64_t>(0) : 0;
    };
    const int64_t measured = countOf("SELECT COUNT(*) FROM songs WHERE " + currentLoudnessSQL());
    const int64_t all = countOf("SELECT COUNT(*) FROM songs");
    return LoudnessCounts{measured, all - measured};
}

} // namespace vorrata::LoudnessSteps
