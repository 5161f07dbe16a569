#include "database/DesktopLibraryReader.h"

#include "database/LibraryPaths.h"

namespace vorrata {

DesktopLibraryReader::DesktopLibraryReader()
    : DesktopLibraryReader(LibraryPaths::databaseFile().string()) {}

DesktopLibraryReader::DesktopLibraryReader(const std::string& path)
    : mConnection(path, OpenMode::ReadOnly) {}

std::optional<std::string> DesktopLibraryReader::setting(const std::string& key) {
    return read([&](ReadTransaction& tx) -> std::optional<std::string> {
        auto statement = tx.prepare("SELECT value FROM settings WHERE key = ?");
        statement.bindAll(key);
        if (!statement.step()) {
            return std::nullopt;
        }
        return statement.row().optional<std::string>("value");
    });
}

} // namespace vorrata
