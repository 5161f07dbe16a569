/*
 * Stateless rules behind a song list: sort orders, the token for what is shown, column and search
 * widths, and where a dragged row lands. SongSortKeys::build normalises the text of each track and
 * sorts every column once; sortedOrder then copies one of those orders and reverses it for
 * descending. Orders are positions into the track vector, so keys and tracks must come from the
 * same list in the same sequence. In a drag, songRowDropIndex gives a position counted with the
 * dragged row still in place, and commitSongDrop turns it into the new order of ids.
 */
#include "ui/browse/SongListRules.h"

#include "base/UnicodeText.h"

#include <algorithm>
#include <numeric>

namespace vorrata {

std::string_view songSortName(SongSort sort) noexcept {
    switch (sort) {
    case SongSort::Title:
        return "title";
    case SongSort::Artist:
        return "artist";
    case SongSort::Album:
        return "album";
    case SongSort::Duration:
        return "duration";
    }
    // Reached only by a value outside the enum.
    return "title";
}

namespace {

// Sorts positions, not tracks. Duration reads the tracks themselves and works with empty keys; the
// text columns need one key per track.
std::vector<size_t> stableAscending(const std::vector<Track>& tracks, const SongSortKeys& keys,
                                    SongSort sort) {
    std::vector<size_t> order(tracks.size());
    std::iota(order.begin(), order.end(), size_t{0});
    if (sort == SongSort::Duration) {
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return tracks[a].durationMs < tracks[b].durationMs;
        });
        return order;
    }
    const std::vector<std::string>& column = sort == SongSort::Title    ? keys.title
                                             : sort == SongSort::Artist ? keys.artist
                                                                        : keys.album;
    // UTF-8 bytes compare in scalar order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return column[a] < column[b]; });
    return order;
}

constexpr SongSort kColumns[] = {SongSort::Title, SongSort::Artist, SongSort::Album,
                                 SongSort::Duration};

} // namespace

SongSortKeys SongSortKeys::build(const std::vector<Track>& tracks) {
    SongSortKeys keys;
    keys.title.reserve(tracks.size());
    keys.artist.reserve(tracks.size());
    keys.album.reserve(tracks.size());
    for (const Track& track : tracks) {
        keys.title.push_back(toNfc(Track::sortKey(track.title)));
        keys.artist.push_back(toNfc(Track::sortKey(track.artistName)));
        keys.album.push_back(toNfc(Track::sortKey(track.albumName)));
    }
    for (const SongSort column : kColumns) {
        // Runs after the three key columns are filled, because the text sorts read them.
        keys.ascending[static_cast<size_t>(column)] = stableAscending(tracks, keys, column);
    }
    return keys;
}

std::vector<size_t> sortedOrder(const std::vector<Track>& tracks, const SongSortKeys& keys,
                                SongSort sort, bool ascending) {
    std::vector<size_t> order;
    // Only the counts are compared, so the caller must pair keys with the tracks they were built
    // from.
    const bool keyed = keys.size() == tracks.size();
    const std::vector<size_t>& built = keys.ascending[static_cast<size_t>(sort)];
    if (keyed && built.size() == tracks.size()) {
        order = built;
    } else if (keyed || sort == SongSort::Duration) {
        order = stableAscending(tracks, keys, sort);
    } else {
        // Keys that do not match the tracks (a build still under way) leave the input order.
        order.resize(tracks.size());
        std::iota(order.begin(), order.end(), size_t{0});
        // Returns before the reversal, so descending shows the input order too.
        return order;
    }
    if (!ascending) {
        // Durations 5, 3, 5 give positions 1, 0, 2 ascending and 2, 0, 1 descending.
        std::reverse(order.begin(), order.end());
    }
    return order;
}

std::string songCountText(size_t count) {
    return std::to_string(count) + (count == 1 ? " song" : " songs");
}

SongColumns songColumns(double width) noexcept {
    // A width of 336 leaves 200, split into 120 and 80; at 136 or less both columns are 0.
    const double usable = std::max(0.0, width - 16 - 120);
    if (!(usable > 0)) {
        return {};
    }
    return {0.6 * usable, 0.4 * usable};
}

double openSearchWidth(double rowWidth, double titleWidth) noexcept {
    // Title, gap, spacer, gap, bar; without a title the spacer leads and one gap is left.
    const double taken = titleWidth > 0 ? titleWidth + 12 + 8 + 12 : 8 + 12;
    // In a row 400 wide, a title of 100 takes 132 and leaves 268; without a title 20 is taken and
    // 380 is left.
    const double rest = rowWidth - taken;
    return rest > 0 ? rest : 0;
}

std::string songListToken(const std::vector<Track>& tracks, SongSort sort, bool ascending,
                          std::string_view search) {
    std::string token = std::to_string(tracks.size());
    token += '|';
    token += tracks.empty() ? std::string() : tracks.front().id;
    token += '|';
    token += tracks.empty() ? std::string() : tracks.back().id;
    token += '|';
    token += songSortName(sort);
    token += '|';
    token += ascending ? "true" : "false";
    token += '|';
    // The search goes last, so a "|" typed in it cannot shift the other fields.
    token += search;
    return token;
}

int songRowDropIndex(int row, double y, double height, double gapAbove) noexcept {
    // With a height of 60 and a gap of 20 the middle is 40: y = 39 means before the row, y = 40
    // after it.
    const double middle = gapAbove + (height - gapAbove) / 2;
    return y < middle ? row : row + 1;
}

std::optional<std::vector<std::string>>
commitSongDrop(SongDrag& drag, int index, const std::vector<std::string>& displayedIds) {
    const std::optional<std::string> dragged = drag.dragId;
    // The id is copied first because this resets it.
    drag.clear();
    if (!dragged) {
        return std::nullopt;
    }
    const auto found = std::find(displayedIds.begin(), displayedIds.end(), *dragged);
    if (found == displayedIds.end()) {
        return std::nullopt;
    }
    const auto from = static_cast<int>(found - displayedIds.begin());
    std::vector<std::string> ids = displayedIds;
    ids.erase(ids.begin() + from);
    // Taking the row out moves later places up by one. Dropping a of a, b, c at 2 gives target 1
    // and b, a, c; dropping c at 0 needs no shift and gives c, a, b.
    int target = from < index ? index - 1 : index;
    target = std::clamp(target, 0, static_cast<int>(ids.size()));
    ids.insert(ids.begin() + target, *dragged);
    return ids;
}

} // namespace vorrata
