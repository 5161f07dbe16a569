/*
 * Checks what SearchModel shows and selects, without a view. Tests hand it a small library with
 * setData, then type, push and pop pages, move the selection or hover, and read back the rows, the
 * selection and the signals, including those of the item model behind rowsModel(). Data and query
 * may come in either order; rows appear once both are there. Where the selection plays no part,
 * buildRows is called directly with a page or a list of results. The fixture's pointer position is
 * a plain member that tests change to stand for a moving mouse.
 */
#include "ui/search/SearchModel.h"
#include "ui/search/SearchRowsModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vorrata {
namespace {

// Builds a song whose other fields follow from its ids, so a row's subtitle and cover can be
// traced to the song they came from.
Track song(std::string id, std::string title, std::string albumId, std::string artistId,
           std::optional<int64_t> number = {}) {
    Track track{};
    track.id = std::move(id);
    track.title = std::move(title);
    // Reads track.id because the parameter has already been moved from. In the same way the album
    // name must be made before albumId is moved, and the art path after it, from the track.
    track.artistName = "Artist of " + track.id;
    track.albumName = "Album " + albumId;
    track.albumId = std::move(albumId);
    track.artistId = std::move(artistId);
    track.trackNumber = number;
    // 187 seconds, shown on an album page as 3:07.
    track.durationMs = 187'000;
    track.albumArtPath = "/art/" + track.albumId + ".jpg";
    return track;
}

Album album(std::string id, std::string name, std::string artistId, int64_t year = 2000) {
    return Album{std::move(id), std::move(name), "Band", std::move(artistId), year, 0,
                 "/art/x.jpg"};
}

// The counts are handed in, not worked out from any songs, and the row's subtitle repeats them.
Artist artist(std::string id, std::string name, int64_t albums = 0, int64_t songs = 0) {
    return Artist{std::move(id), std::move(name), albums, songs, std::nullopt};
}

// `count` need not agree with the songs in the data: a list may claim four and have none to show.
Playlist playlist(std::string id, std::string name, int64_t count) {
    Playlist list{};
    list.id = std::move(id);
    list.name = std::move(name);
    list.trackCount = count;
    return list;
}

std::vector<std::string> rowIds(const SearchModel& model) {
    std::vector<std::string> ids;
    for (const SearchRow& row : model.rows()) {
        ids.push_back(row.id);
    }
    return ids;
}

// A small library: band "b" with two albums and three songs, "solo" with songs only,
// "shelf" with an album only, and a playlist that holds one song twice. Without the second
// album, its album and its one song are gone.
std::shared_ptr<const SearchData> library(bool withSecondAlbum = true) {
    // "Night Drive" (1999) is listed before "Night Moves" (1990), yet the band's page must show
    // the older album first, so keeping the order given here would fail.
    std::vector<Album> albums = {album("a1", "Night Drive", "b", 1999),
                                 album("a3", "Shelf Life", "shelf", 2001)};
    if (withSecondAlbum) {
        albums.push_back(album("a2", "Night Moves", "b", 1990));
    }
    // t2 stands before t1, so a page that shows t1 first has sorted its songs.
    std::vector<Track> tracks = {song("t2", "Night Two", "a1", "b", 2),
                                 song("t1", "Night One", "a1", "b", 1),
                                 song("s1", "Nightfall", "x", "solo")};
    if (withSecondAlbum) {
        // Added last, so the indexes 0 and 2 used for the playlist mean t2 and s1 with or without
        // the second album.
        tracks.push_back(song("t3", "night three", "a2", "b", 1));
    }
    SearchData::PlaylistSongs lists;
    // Copies the songs, which has to happen before `tracks` is moved into build.
    lists["p"] = {tracks[2], tracks[2], tracks[0]};
    return SearchData::build(std::move(albums),
                             {artist("b", "Night Band", 2, 3), artist("solo", "Solo", 0, 1),
                              artist("shelf", "Shelf", 1, 0)},
                             std::move(tracks), {playlist("p", "Night Mix", 3)}, std::move(lists));
}

class SearchModelTest : public ::testing::Test {
protected:
    SearchModelTest() {
        // The lambda reads the member each time it is asked, so changing `pointer` in a test is
        // enough to move the mouse.
        model.setPointerSource([this] { return pointer; });
        model.setData(library());
    }
    SearchModel model;
    PointerHoverGate::Point pointer{10, 10};
};

TEST_F(SearchModelTest, TopLevelRowsCarryTheirKindsLabelsAndSongsPlayAlone) {
    model.setQuery("night");
    const auto& rows = model.rows();
    // Eight rows of four kinds. The tests below rely on these positions: 4 is the band and 5 the
    // album "Night Drive".
    ASSERT_EQ(rowIds(model),
              (std::vector<std::string>{"playlist-p", "track-t1", "track-t2", "track-s1",
                                        "artist-b", "album-a1", "album-a2", "track-t3"}));
    EXPECT_EQ(rows[3].typeLabel, "SONG");
    EXPECT_EQ(rows[3].subtitle, "Artist of s1");
    // The cover comes from the song's own path, as album "x" has no entry to take one from.
    EXPECT_EQ(rows[3].artPath, "/art/x.jpg");
    const auto& alone = std::get<SearchRow::Song>(rows[3].kind);
    EXPECT_EQ(alone.queue->size(), 1U);
    EXPECT_EQ(alone.index, 0);
    EXPECT_EQ(alone.context, PlaybackContext::songs());
    EXPECT_EQ(rows[5].typeLabel, "ALBUM");
    EXPECT_EQ(rows[5].subtitle, "Band");
    EXPECT_EQ(rows[4].shape, SearchRow::Shape::Circle);
    // The two escaped bytes are the middle dot in UTF-8.
    EXPECT_EQ(rows[4].subtitle, "2 albums \xC2\xB7 3 songs");
    EXPECT_EQ(rows[0].shape, SearchRow::Shape::Rounded);
    EXPECT_EQ(rows[0].typeLabel, "PLAYLIST");
    EXPECT_EQ(rows[0].subtitle, "3 tracks");
    // These fields belong to rows inside a page. The optional ones are tested for presence, so a
    // track number of 0 would fail too.
    for (const SearchRow& row : rows) {
        EXPECT_FALSE(row.albumStyle || row.trackNumber || row.duration || row.sectionHeaderAbove)
            << row.id;
    }
}

TEST_F(SearchModelTest, BlankQueriesAndNotReadyModelsShowNoRows) {
    for (const char* query : {"", "   ", "\t \n"}) {
        model.setQuery(query);
        EXPECT_TRUE(model.rows().empty()) << query;
    }
    SearchModel fresh;
    QSignalSpy ready(&fresh, &SearchModel::readyChanged);
    // Typed before any data has arrived: the query is kept and the rows stay empty until setData.
    fresh.setQuery("night");
    EXPECT_FALSE(fresh.ready());
    EXPECT_TRUE(fresh.rows().empty());
    fresh.setData(library());
    EXPECT_TRUE(fresh.ready());
    EXPECT_EQ(fresh.rows().size(), 8U); // the waiting query shows without more typing
    fresh.setData(library());
    // Ready changes once, from false to true; the second hand-over of data does not announce it
    // again.
    EXPECT_EQ(ready.count(), 1);
}

TEST_F(SearchModelTest, AnEqualQueryStillClosesPagesAndResetsTheSelection) {
    model.setQuery("night");
    model.moveSelection(2);
    // Saves the selection 2 for the way back, which gives the repeated query something to throw
    // away.
    model.push(std::get<Album>(model.rows()[5].kind));
    model.moveSelection(1);
    // The spies start after the set-up, so they count the signals of the second setQuery alone.
    QSignalSpy query(&model, &SearchModel::queryChanged);
    QSignalSpy stack(&model, &SearchModel::stackChanged);
    QSignalSpy saved(&model, &SearchModel::savedSelectionsChanged);
    QSignalSpy reset(model.rowsModel(), &QAbstractItemModel::modelReset);
    model.setQuery("night");
    EXPECT_EQ(query.count(), 0);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(saved.count(), 1);
    EXPECT_TRUE(model.stack().empty());
    EXPECT_TRUE(model.savedSelections().empty());
    // Back to the first row, not to the 2 saved by push: the page is closed without restoring
    // anything.
    EXPECT_EQ(model.selection(), 0);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rows().size(), 8U);
}

// A move past either end leaves the selection alone but still raises the scroll tick. From row 0,
// the moves -1, +1, +1 give selections 0, 1, 1 and ticks 1, 2, 3, with one selectionChanged.
TEST_F(SearchModelTest, MovesClampWithoutWrapAndAlwaysTick) {
    model.setQuery("shelf");
    ASSERT_EQ(model.rows().size(), 2U); // the album and the artist
    QSignalSpy selection(&model, &SearchModel::selectionChanged);
    QSignalSpy changedRows(model.rowsModel(), &QAbstractItemModel::dataChanged);
    model.moveSelection(-1);
    EXPECT_EQ(model.selection(), 0);
    EXPECT_EQ(model.scrollTick(), 1);
    EXPECT_EQ(selection.count(), 0);
    model.moveSelection(1);
    model.moveSelection(1);
    EXPECT_EQ(model.selection(), 1);
    EXPECT_EQ(model.scrollTick(), 3);
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(changedRows.count(), 2); // the row left and the row reached
    EXPECT_TRUE(model.rowsModel()
                    ->data(model.rowsModel()->index(1), SearchRowsModel::SelectedRole)
                    .toBool());

    model.setQuery("zzz");
    // With no rows there is nothing to scroll to, so here even the tick stands still.
    const int64_t tick = model.scrollTick();
    model.moveSelection(1);
    model.moveSelection(-1);
    EXPECT_EQ(model.scrollTick(), tick);
    EXPECT_EQ(model.selection(), 0);
}

TEST_F(SearchModelTest, HoverIsIgnoredWhereTheLastKeyLeftThePointer) {
    model.setQuery("night");
    // The key notes where the pointer is, (10, 10), and closes the gate for hovers from that same
    // point.
    model.moveSelection(1);
    model.hover(4); // the list scrolled under a resting pointer
    EXPECT_EQ(model.selection(), 1);
    // Half a pixel is enough here, since positions from the pointer source are compared unrounded.
    pointer.x += 0.5;
    model.hover(4);
    EXPECT_EQ(model.selection(), 4);
    pointer.x -= 0.5; // back where the key was pressed: the gate is open by now
    model.hover(2);
    EXPECT_EQ(model.selection(), 2);
    // The selection may therefore lie outside the rows, so callers have to check selectedRow() for
    // null before using it.
    model.hover(99); // no bounds check; acting on it is refused later
    EXPECT_EQ(model.selection(), 99);
    EXPECT_EQ(model.selectedRow(), nullptr);
}

TEST_F(SearchModelTest, RowsThatTypingOrDrillingBringsUnderARestingPointerWaitForItToMove) {
    // Each of these replaces the rows under the pointer without the pointer moving.
    const std::vector<std::pair<const char*, std::function<void(SearchModel&)>>> keys{
        {"typing", [](SearchModel& m) { m.setQuery("night"); }},
        {"drilling in", [](SearchModel& m) { m.push(std::get<Artist>(m.rows()[4].kind)); }},
        {"coming back", [](SearchModel& m) { m.pop(); }},
    };
    for (const auto& [name, key] : keys) {
        SCOPED_TRACE(name);
        // A gate that still held the point of an earlier key would see a difference and let the
        // hover after this key through.
        pointer.y += 30; // the pointer came to rest somewhere new before the key
        model.hover(1);
        key(model);
        // Read after the key because it differs: 0 after typing and drilling in, and 1 after
        // coming back, the row hovered before the drill.
        const int64_t chosen = model.selection();
        model.hover(3);
        EXPECT_EQ(model.selection(), chosen);
        pointer.x += 1;
        model.hover(3);
        EXPECT_EQ(model.selection(), 3);
    }
    // Points reported by the view count in whole pixels, as the cursor query gives them.
    SearchModel reported;
    // This model has no pointer source and knows the positions passed to notePointer.
    reported.setData(library());
    reported.notePointer(40.0000001, 80.4);
    reported.setQuery("night");
    // Both points round to (40, 80), so the pointer counts as resting. Cutting off the fractions
    // would give (39, 79) here and open the gate.
    reported.notePointer(39.9999999, 79.6);
    reported.hover(2);
    EXPECT_EQ(reported.selection(), 0);
    // One whole pixel to the right of the rounded point, which counts as a move.
    reported.notePointer(41, 80);
    reported.hover(2);
    EXPECT_EQ(reported.selection(), 2);
}

TEST_F(SearchModelTest, PushAndPopRestoreEachLevelsSelection) {
    model.setQuery("night");
    model.moveSelection(4);
    ASSERT_EQ(model.selection(), 4);
    model.push(std::get<Artist>(model.rows()[4].kind));
    EXPECT_EQ(model.selection(), 0);
    // Search results belong to the top level; an open page takes its rows from the data instead.
    EXPECT_TRUE(model.results().empty());
    // The lower-case "night three" (t3) stands between "Night One" and "Night Two"; comparing the
    // titles byte by byte would put it last.
    EXPECT_EQ(rowIds(model), (std::vector<std::string>{"album-a2", "album-a1", "track-t1",
                                                       "track-t3", "track-t2"}));
    model.moveSelection(1);
    model.push(std::get<Album>(model.rows()[1].kind));
    // Outermost level first: 4 is the band among the results, 1 the album on the band's page.
    EXPECT_EQ(model.savedSelections(), (std::vector<int64_t>{4, 1}));
    // Names the page that is open now, not the one that pop would lead to.
    EXPECT_EQ(model.backTitle(), "Night Drive");
    EXPECT_TRUE(model.pop());
    EXPECT_EQ(model.selection(), 1);
    EXPECT_EQ(model.backTitle(), "Night Band");
    EXPECT_TRUE(model.pop());
    EXPECT_EQ(model.selection(), 4);
    EXPECT_EQ(model.rows().size(), 8U);
    // Nothing is open any more: pop reports false and leaves the selection where it was.
    EXPECT_FALSE(model.pop());
    EXPECT_EQ(model.selection(), 4);
}

// A section's header sits on its first row, and a section without rows leaves no header behind. An
// artist unknown to the data gives an empty page.
TEST_F(SearchModelTest, ArtistPagesShowOnlyTheSectionsTheyHave) {
    static const struct {
        const char* artistId;
        std::vector<std::string> ids;
        std::vector<std::string> headers; // per row, "" for none
    } cases[] = {
        {"b",
         {"album-a2", "album-a1", "track-t1", "track-t3", "track-t2"},
         {"Albums", "", "Songs", "", ""}},
        {"shelf", {"album-a3"}, {"Albums"}},
        {"solo", {"track-s1"}, {"Songs"}},
        {"gone", {}, {}},
    };
    const auto data = library();
    for (const auto& c : cases) {
        SearchDest dest = artist(c.artistId, "x");
        // With a page given, the rows come from the data and the empty result list plays no part.
        const auto rows = SearchModel::buildRows(&dest, {}, data);
        std::vector<std::string> ids;
        std::vector<std::string> headers;
        for (const SearchRow& row : rows) {
            ids.push_back(row.id);
            headers.push_back(row.sectionHeaderAbove.value_or(""));
        }
        EXPECT_EQ(ids, c.ids) << c.artistId;
        EXPECT_EQ(headers, c.headers) << c.artistId;
    }
    SearchDest band = artist("b", "Night Band");
    const auto rows = SearchModel::buildRows(&band, {}, data);
    // Rows 0 and 1 are the two albums, so 2 is the first song, t1. It plays alone, as at the top
    // level, but under the artist's context.
    const auto& songOfArtist = std::get<SearchRow::Song>(rows[2].kind);
    EXPECT_EQ(rows[2].subtitle, "Album a1"); // the album's name, not the artist's
    EXPECT_EQ(rows[2].typeLabel, "SONG");
    EXPECT_EQ(songOfArtist.queue->size(), 1U);
    EXPECT_EQ(songOfArtist.context, PlaybackContext::artist("b"));
    EXPECT_EQ(rows[0].typeLabel, "ALBUM");
}

TEST_F(SearchModelTest, AlbumAndPlaylistPagesShareOneQueuePerPage) {
    const auto data = library();
    SearchDest albumPage = album("a1", "Night Drive", "b");
    const auto albumRows = SearchModel::buildRows(&albumPage, {}, data);
    ASSERT_EQ(albumRows.size(), 2U);
    for (size_t i = 0; i < albumRows.size(); ++i) {
        const auto& kind = std::get<SearchRow::Song>(albumRows[i].kind);
        // Compares the pointers: the rows of a page hold the same queue object and differ by their
        // index into it.
        EXPECT_EQ(kind.queue.get(), std::get<SearchRow::Song>(albumRows[0].kind).queue.get());
        EXPECT_EQ(kind.index, static_cast<int64_t>(i));
        EXPECT_EQ(kind.context, PlaybackContext::album("a1"));
        EXPECT_TRUE(albumRows[i].albumStyle);
        EXPECT_EQ(albumRows[i].typeLabel, "");
        EXPECT_EQ(albumRows[i].duration, "3:07");
    }
    EXPECT_EQ(albumRows[0].id, "track-t1");
    EXPECT_EQ(albumRows[0].trackNumber, 1);
    EXPECT_EQ(albumRows[1].trackNumber, 2);

    SearchDest listPage = playlist("p", "Night Mix", 3);
    const auto listRows = SearchModel::buildRows(&listPage, {}, data);
    ASSERT_EQ(listRows.size(), 3U);
    // The position is part of the id, so the song that is in the list twice gives two distinct
    // rows.
    EXPECT_EQ(listRows[0].id, "pl-0-s1");
    EXPECT_EQ(listRows[1].id, "pl-1-s1");
    EXPECT_EQ(listRows[2].id, "pl-2-t2");
    for (size_t i = 0; i < listRows.size(); ++i) {
        const auto& kind = std::get<SearchRow::Song>(listRows[i].kind);
        // t2 carries the tag 2 but is third in the list and shows 3; s1 has no tag at all and
        // shows 1 and 2.
        EXPECT_EQ(listRows[i].trackNumber, static_cast<int64_t>(i) + 1); // position, not tag
        EXPECT_EQ(kind.index, static_cast<int64_t>(i));
        EXPECT_EQ(kind.queue->size(), 3U);
        EXPECT_EQ(kind.context, PlaybackContext::playlist("p"));
    }
    // No songs were handed over for "q", so the page is empty whatever its count of 4 says.
    SearchDest unread = playlist("q", "Unread", 4);
    EXPECT_TRUE(SearchModel::buildRows(&unread, {}, data).empty());
}

TEST_F(SearchModelTest, ARefreshKeepsTheOpenPageAndAVanishedItemEmptiesIt) {
    model.setQuery("night moves");
    model.push(std::get<Album>(model.rows().at(0).kind));
    ASSERT_EQ(rowIds(model), std::vector<std::string>{"track-t3"});
    QSignalSpy data(&model, &SearchModel::searchDataChanged);
    QSignalSpy reset(model.rowsModel(), &QAbstractItemModel::modelReset);
    // A new object with equal content: the rows are compared, and a view keeps its place because
    // no reset is sent.
    model.setData(library());
    EXPECT_EQ(data.count(), 1);  // every hand-over notifies
    EXPECT_EQ(reset.count(), 0); // the same rows again: no reset
    EXPECT_EQ(model.stack().size(), 1U);
    // The open album is gone from this data. Its page stays on the stack and shows no rows,
    // instead of closing by itself.
    model.setData(library(false));
    EXPECT_EQ(model.stack().size(), 1U);
    EXPECT_TRUE(model.rows().empty());
}

TEST(SearchModelRows, ResultsMissingFromTheDataAreSkippedInOrder) {
    const auto data = library();
    // Only the id and type tell these results apart; the name and score are fillers.
    auto result = [](std::string id, SearchItemType type) {
        return SearchResult{
            SearchItem{std::move(id), type, "n", std::nullopt, std::nullopt, std::nullopt}, 0};
    };
    // An unknown id precedes a known one for each kind, so a lookup that stopped at the first miss
    // would return nothing.
    const std::vector<SearchResult> results = {
        result("gone", SearchItemType::Song),     result("t1", SearchItemType::Song),
        result("gone", SearchItemType::Album),    result("a1", SearchItemType::Album),
        result("gone", SearchItemType::Artist),   result("b", SearchItemType::Artist),
        result("gone", SearchItemType::Playlist), result("p", SearchItemType::Playlist)};
    std::vector<std::string> ids;
    // A null page means the top level, where rows follow the order of the results and are not
    // grouped or sorted again.
    for (const SearchRow& row : SearchModel::buildRows(nullptr, results, data)) {
        ids.push_back(row.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"track-t1", "album-a1", "artist-b", "playlist-p"}));
}

TEST(SearchModelRows, ArtistRowCountsSayOneOrMany) {
    // Each count picks its own word, and zero takes the plural.
    static const struct {
        int64_t albums, songs;
        const char* subtitle;
    } cases[] = {{1, 1, "1 album \xC2\xB7 1 song"},
                 {0, 0, "0 albums \xC2\xB7 0 songs"},
                 {3, 1, "3 albums \xC2\xB7 1 song"}};
    for (const auto& c : cases) {
        const SearchRow row = SearchRow::artistRow(artist("x", "X", c.albums, c.songs));
        EXPECT_EQ(row.subtitle, c.subtitle);
        EXPECT_EQ(row.id, "artist-x");
        EXPECT_EQ(row.typeLabel, "ARTIST");
    }
}

} // namespace
} // namespace vorrata
