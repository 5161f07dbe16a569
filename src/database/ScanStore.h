#pragma once

#include "library/ScanResult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryDatabase;
class StagedSongs;
struct ScanResult;

/** Where songs of a folder that is away were found, and how many. */
struct FoundElsewhere {
    std::string folder;
    int64_t songCount = 0;

    bool operator==(const FoundElsewhere&) const = default;
};

/**
 * Folder scans as the library stores them. Song rows are matched to files by path, compared as
 * bytes. Every operation blocks; see LibraryDatabase for threads.
 */
class ScanStore {
public:
    /** Works on `database`, which must outlive the store. */
    explicit ScanStore(LibraryDatabase& database) : mDb(database) {}

    /**
     * Stores a folder scan: new files are inserted, moved ones (same folder and size, or
     * anywhere with the same size, length, title, artist and album) keep their row, with its
     * id, favourite, playlist places, plays, loudness and lyrics, as do the songs of a folder
     * that is away found under a folder new to the library; vanished ones are deleted,
     * changed ones updated without overwriting what the user edited. A scan that found no usable
     * file changes nothing. Then, when the scan changed any row, refreshes Recently Added and the
     * Favorites playlist. Throws SqliteError; the first write is all or nothing.
     */
    void applyScan(const ScanResult& result);

    /**
     * As above, for a scan that handed songs to `staged` while it read; they are stored in the
     * same first write. Throws what made the staging fail, before changing anything.
     */
    void applyScan(const ScanResult& result, StagedSongs& staged);

    /**
     * The record of the files whose rows hold exactly what their tags said when last scanned
     * (neither edited nor waiting for a tag write), as the scanner takes it to skip reading
     * files that did not change. One read. Throws SqliteError.
     */
    [[nodiscard]] ScanRecord scanRecord();

    /** How many songs the library holds, under any folder, there or away. One read. */
    [[nodiscard]] int64_t songCount();

    /**
     * How many stored songs lie under the music folder `folder` (canonical), leaving out those
     * under one of the canonical `kept` folders. One read. Throws SqliteError.
     */
    [[nodiscard]] int64_t songCountUnder(const std::string& folder,
                                         const std::vector<std::string>& kept = {});

    /**
     * Takes the songs under `folder`, but for those under one of `kept` (as songCountUnder),
     * out of the library as a scan does with a file that vanished: with their lyrics, and
     * their favourites and playlist places with them; Recently Added and Favorites follow.
     * Returns how many left. Throws SqliteError; the removal is all or nothing.
     */
    int64_t removeSongsUnder(const std::string& folder, const std::vector<std::string>& kept);

    /**
     * Where the scans found songs of `folder` (canonical) while it was away: the folders new to
     * the library they were found under, in the order of their names, with how many; empty
     * once a scan finds the folder back or it is no longer scanned. One read. Throws
     * SqliteError.
     */
    [[nodiscard]] std::vector<FoundElsewhere> foundElsewhere(const std::string& folder);

private:
    LibraryDatabase& mDb;
};

} // namespace vorrata
