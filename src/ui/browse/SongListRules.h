#pragma once

#include "library/Track.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/** The song list's sort columns, in header order. */
enum class SongSort { Title, Artist, Album, Duration };

/** "title", "artist", "album", "duration". */
[[nodiscard]] std::string_view songSortName(SongSort sort) noexcept;

/**
 * The sort keys of a track list, per track in input order: the NFC form of Track::sortKey of
 * title, artist and album, so composed and decomposed spellings sort as one and keys compare
 * bytewise in scalar order. Built off the GUI thread once per change of the tracks.
 */
struct SongSortKeys {
    std::vector<std::string> title;
    std::vector<std::string> artist;
    std::vector<std::string> album;
    /**
     * Each column's stable ascending order, sorted once with the keys off the GUI thread so a
     * header tap on a large library only copies (or reverses) one of them.
     */
    std::array<std::vector<size_t>, 4> ascending;

    [[nodiscard]] static SongSortKeys build(const std::vector<Track>& tracks);
    [[nodiscard]] size_t size() const noexcept { return title.size(); }
};

/**
 * The positions of `tracks` in display order for a column: a stable ascending sort, reversed
 * whole for descending, so ties come out in reverse input order. Keys that do not match the
 * tracks (a build still under way) leave the input order.
 */
[[nodiscard]] std::vector<size_t> sortedOrder(const std::vector<Track>& tracks,
                                              const SongSortKeys& keys, SongSort sort,
                                              bool ascending);

/** "1 song", "0 songs", "12 songs". */
[[nodiscard]] std::string songCountText(size_t count);

/** The title/artist and album column widths of a list `width` wide (never below 0). */
struct SongColumns {
    double title = 0;
    double album = 0;
    friend bool operator==(const SongColumns&, const SongColumns&) = default;
};
[[nodiscard]] SongColumns songColumns(double width) noexcept;

/**
 * The open search bar's width in a controls row `rowWidth` wide whose title is `titleWidth`
 * wide (0 without a title): the rest of the row once the title, the 8-point least spacer and
 * the row's 12-point gaps are taken (the count and "Shuffle All" hide while it is open); never
 * below 0.
 */
[[nodiscard]] double openSearchWidth(double rowWidth, double titleWidth) noexcept;

/**
 * The token whose change stops the now-playing walk and rebuilds every row: the input's count,
 * first and last ids, the sort name, "true"/"false" and the raw search, joined by "|".
 */
[[nodiscard]] std::string songListToken(const std::vector<Track>& tracks, SongSort sort,
                                        bool ascending, std::string_view search);

/**
 * A row drag of one list: the id dragged and the position whose drop target the pointer is
 * over (the end zone's is the row count).
 */
struct SongDrag {
    std::optional<std::string> dragId;
    std::optional<int> dropIndex;
    /** The drop target that offered dropIndex (a row's index, the end zone's row count). */
    std::optional<int> dropArea{};

    /** A drop is taken only while a drag of this list runs and carries its own id. */
    [[nodiscard]] bool accepts(std::string_view text) const noexcept {
        return dragId && *dragId == text;
    }
    void clear() noexcept {
        dragId.reset();
        dropIndex.reset();
        dropArea.reset();
    }
};

/**
 * The drop position a pointer `y` points from the top of row `row` means: the row is
 * `height` tall, of which the first `gapAbove` is the gap opened for a drop before it. The gap
 * and the upper half of the row below it mean "before the row" (`row`); the lower half means
 * "after it" (`row + 1`), so the last row's lower half is the list's last place.
 */
[[nodiscard]] int songRowDropIndex(int row, double y, double height, double gapAbove) noexcept;

/**
 * Drops the dragged song at position `index` of `displayedIds`: the new order of every id, or
 * none when no drag runs or its id is no longer shown. Clears the drag in every case. A drop
 * on the dragged row or the one after it gives the same order, still reported.
 */
[[nodiscard]] std::optional<std::vector<std::string>>
commitSongDrop(SongDrag& drag, int index, const std::vector<std::string>& displayedIds);

} // namespace vorrata
