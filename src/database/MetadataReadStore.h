#pragma once

#include "database/MetadataEdit.h"

#include <optional>
#include <string>

namespace vorrata {

class DesktopLibraryReader;

/**
 * What the tag editors start from: a song's and an album's editable fields as stored, each
 * call one read on the reader's connection. Throws SqliteError and RowDecodeError unchanged.
 */
class MetadataReadStore {
public:
    /** Reads through `reader`, which must outlive the store. */
    explicit MetadataReadStore(DesktopLibraryReader& reader) : mReader(reader) {}

    /** The song's editable tag fields; absent for an unknown song. */
    [[nodiscard]] std::optional<MetadataEdit> songTags(const std::string& songId);
    /**
     * The album's editable fields; absent for an unknown album. The genre is the one every
     * song of the album carries, else the album's stored one.
     */
    [[nodiscard]] std::optional<AlbumMetadataEdit> albumInfo(const std::string& albumId);

private:
    DesktopLibraryReader& mReader;
};

} // namespace vorrata
