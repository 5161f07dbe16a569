// The loudness columns of songs, added by probing. Part of the edit log's upkeep, so every
// edit-related write leaves a file that the loudness store can use.

#include "database/DesktopLibraryWriter.h"

#include "database/LibrarySchema.h"

namespace vorrata {

void DesktopLibraryWriter::ensureLoudnessColumns(Transaction& tx) {
    for (const auto& column : LibrarySchema::kLoudnessColumns) {
        if (!columnNames(tx, "songs", column.name)) {
            tx.exec(std::string("ALTER TABLE songs ADD COLUMN ") + column.name + " " + column.type);
        }
    }
}

} // namespace vorrata
