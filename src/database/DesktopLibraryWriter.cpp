#include "database/DesktopLibraryWriter.h"

#include "database/LibraryPaths.h"
#include "database/LibrarySchema.h"
#include "library/Normalization.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace vorrata {
namespace {

// The data folder holds the user's library and, later, device keys: private to the user.
Connection openCreatingFolder(const std::string& path) {
    auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        // A failure shows up as SQLite's cannot-open error just below, which names the cause
        // well enough.
        ::mkdir(folder.c_str(), 0700);
    }
    return Connection(path, OpenMode::ReadWriteCreate);
}

} // namespace

DesktopLibraryWriter::DesktopLibraryWriter()
    : DesktopLibraryWriter(LibraryPaths::databaseFile().string()) {}

DesktopLibraryWriter::DesktopLibraryWriter(const std::string& path)
    : mConnection(openCreatingFolder(path)) {
    // The cheap read decides first, so opening a writer on a populated library never waits
    // for the write lock. The second look, under the lock, keeps two writers that open a
    // new file together from both creating the tables.
    bool fresh = read([](ReadTransaction& tx) { return LibrarySchema::isEmpty(tx); });
    if (fresh) {
        write([](WriteTransaction& tx) {
            if (LibrarySchema::isEmpty(tx)) {
                LibrarySchema::createBaseTables(tx);
            }
        });
    }
}

bool DesktopLibraryWriter::columnNames(Transaction& tx, std::string_view table,
                                       std::string_view column) {
    auto names = LibrarySchema::columns(tx, table);
    return std::find(names.begin(), names.end(), column) != names.end();
}

std::string DesktopLibraryWriter::currentLoudnessSQL() {
    return "(loudnessVersion IS " + std::to_string(Normalization::kLoudnessVersion) +
           " AND loudnessSize IS fileSize AND loudnessMtime IS lastModified)";
}

} // namespace vorrata
