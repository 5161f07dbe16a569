#pragma once

#include "library/LibraryEdit.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vorrata {

/**
 * The edits of this computer that the library file has not taken yet (a full disk), kept in a
 * small file beside it so that a quit does not lose them: `<library>.unsaved-edits`, the edits'
 * own JSON batch form, replaced whole and synced (AtomicFileWriter), absent when nothing waits.
 *
 * A full disk takes the journal's room too, so a reserve file (`….reserve`) holds space while
 * the disk still has some: when the journal cannot be written the reserve is given up, the
 * journal written into the space it held, and the reserve made again from what is left.
 *
 * One thread at a time (the edit chain's edit thread).
 */
class UnsavedEditJournal {
public:
    /** Room the reserve holds: some thousand favourites, or one long playlist's new order. */
    static constexpr std::uintmax_t kReserveBytes = 256 * 1024;

    /** The journal of the library file at `libraryFile`; touches nothing yet. */
    explicit UnsavedEditJournal(const std::filesystem::path& libraryFile);

    /**
     * The edits the journal holds, oldest first; none when it is missing. A journal that cannot
     * be read is moved aside (`….unreadable`) and logged, so a later journal does not replace
     * it. Never throws but bad_alloc.
     */
    [[nodiscard]] std::vector<LibraryEdit> load();

    /**
     * Makes the journal hold exactly `edits` (none: removes it); false, logged, when even the
     * reserve's room does not take them, and the journal then holds what it held before.
     * Makes the reserve again, as far as the disk lets it, once the journal is written. Never
     * throws but bad_alloc.
     */
    [[nodiscard]] bool keep(const std::vector<LibraryEdit>& edits);

    /**
     * Holds the reserve's room on the disk when the library's folder exists, its file is not
     * one of a newer layout (which this version leaves as it is) and the reserve does not hold
     * it yet; what the disk lacks is left out. Never throws.
     */
    void reserve() noexcept;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return mPath; }
    [[nodiscard]] const std::filesystem::path& reservePath() const noexcept { return mReserve; }

private:
    std::filesystem::path mLibrary;
    std::filesystem::path mPath;
    std::filesystem::path mReserve;
    // Whether the reserve held its whole room when it was last made.
    bool mReserved = false;
};

} // namespace vorrata
