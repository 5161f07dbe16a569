/*
 * Keeps a search overlay's rows in step with its query, data and open pages. A change to any of
 * these ends in recompute, which searches only at the top level, builds the rows with buildRows
 * and replaces the old ones only if sameRows finds a difference. The selection is a plain index
 * kept apart from the rows, so it can point past them until one of the two changes. Key-driven
 * changes also note the pointer's place in the hover gate, which hover asks before it moves the
 * selection.
 */
#include "ui/search/SearchModel.h"

#include "library/LibrarySearch.h"
#include "ui/search/SearchRowsModel.h"

#include <QCursor>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace vorrata {
namespace {

// `track` is the queue's entry at `index`.
SearchRow songRow(const Track& track, std::string id, std::optional<std::string> subtitle,
                  std::shared_ptr<const std::vector<Track>> queue, int64_t index,
                  PlaybackContext context) {
    SearchRow row;
    row.id = std::move(id);
    row.name = track.title;
    row.subtitle = std::move(subtitle);
    row.artPath = track.albumArtPath;
    row.shape = SearchRow::Shape::Square;
    row.kind = SearchRow::Song{std::move(queue), index, std::move(context)};
    return row;
}

SearchRow albumRow(const Album& album) {
    SearchRow row;
    // The prefix keeps rows of different kinds apart when their raw ids are equal: album 7 becomes
    // "album-7" and artist 7 "artist-7".
    row.id = "album-" + album.id;
    row.name = album.name;
    row.subtitle = album.artistName;
    row.artPath = album.artPath;
    row.shape = SearchRow::Shape::Square;
    row.typeLabel = "ALBUM";
    row.kind = album;
    return row;
}

// A queue holding one copy of the track, so that playing the row plays that song and nothing after
// it.
std::shared_ptr<const std::vector<Track>> alone(const Track& track) {
    return std::make_shared<const std::vector<Track>>(1, track);
}

// Every field but the kind.
bool sameFrame(const SearchRow& a, const SearchRow& b) {
    // A field added to SearchRow must be compared here too; otherwise a change in it alone counts
    // as equal and the rows on screen are not replaced.
    return a.id == b.id && a.name == b.name && a.subtitle == b.subtitle && a.artPath == b.artPath &&
           a.shape == b.shape && a.typeLabel == b.typeLabel && a.albumStyle == b.albumStyle &&
           a.trackNumber == b.trackNumber && a.duration == b.duration &&
           a.sectionHeaderAbove == b.sectionHeaderAbove;
}

// A page's rows all share one queue: each distinct pair of queues is compared once, so a
// refresh of a 10,000-song page does not compare the queue once per row.
bool sameRows(const std::vector<SearchRow>& a, const std::vector<SearchRow>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // The last two separate queues found equal by content. On a 10,000-song page the first row
    // compares the lists in full, and the other 9,999 match on these two pointers.
    const std::vector<Track>* equalA = nullptr;
    const std::vector<Track>* equalB = nullptr;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!sameFrame(a[i], b[i])) {
            return false;
        }
        const auto* songA = std::get_if<SearchRow::Song>(&a[i].kind);
        const auto* songB = std::get_if<SearchRow::Song>(&b[i].kind);
        if (songA == nullptr || songB == nullptr) {
            if (!(a[i].kind == b[i].kind)) {
                return false;
            }
            continue;
        }
        if (songA->index != songB->index || !(songA->context == songB->context)) {
            return false;
        }
        const std::vector<Track>* queueA = songA->queue.get();
        const std::vector<Track>* queueB = songB->queue.get();
        // Two null queues are equal by this test, so the null check below is left with the case
        // where just one is null, which counts as a difference.
        if (queueA == queueB || (queueA == equalA && queueB == equalB)) {
            continue;
        }
        if (queueA == nullptr || queueB == nullptr || !(*queueA == *queueB)) {
            return false;
        }
        equalA = queueA;
        equalB = queueB;
    }
    return true;
}

} // namespace

// The lambda's explicit return type keeps this a reference into `dest` rather than to a temporary
// copy, so the result is valid only as long as `dest` lives unchanged.
const std::string& searchDestId(const SearchDest& dest) {
    return std::visit([](const auto& value) -> const std::string& { return value.id; }, dest);
}

const std::string& searchDestName(const SearchDest& dest) {
    return std::visit([](const auto& value) -> const std::string& { return value.name; }, dest);
}

SearchRow SearchRow::artistRow(const Artist& artist) {
    SearchRow row;
    row.id = "artist-" + artist.id;
    row.name = artist.name;
    row.subtitle = SearchData::artistCountText(artist.albumCount, artist.trackCount);
    row.artPath = artist.imagePath;
    row.shape = Shape::Circle;
    row.typeLabel = "ARTIST";
    row.kind = artist;
    return row;
}

// Starting with the empty data set, and setData() putting it in place of null, means mData is
// never null and may be dereferenced unchecked. The rows model is a child object and is deleted
// with this one.
SearchModel::SearchModel(QObject* parent)
    : QObject(parent), mData(SearchData::empty()), mRowsModel(new SearchRowsModel(*this, this)) {}

SearchModel::~SearchModel() = default;

const SearchRow* SearchModel::selectedRow() const noexcept {
    // Needed because setSelection() checks no range: after a query without hits the selection is 0
    // while there are no rows.
    if (mSelection < 0 || mSelection >= static_cast<int64_t>(mRows.size())) {
        return nullptr;
    }
    return &mRows[static_cast<size_t>(mSelection)];
}

int SearchModel::selectionForView() const noexcept {
    return static_cast<int>(std::clamp<int64_t>(mSelection, -1, INT32_MAX));
}

QString SearchModel::backTitle() const {
    return mStack.empty() ? QString() : QString::fromStdString(searchDestName(mStack.back()));
}

void SearchModel::setQuery(std::string query) {
    if (query != mQuery) {
        mQuery = std::move(query);
        emit queryChanged();
    }
    queryDidChange();
}

void SearchModel::queryDidChange() {
    // Typing is a key press too: the rows it brings up under a resting pointer leave the
    // highlight on the first of them until the pointer moves.
    mHoverGate.noteKeyPress(pointer());
    // The stack and selection signals go out before recompute(), so a listener that reads rows()
    // from them still gets the rows of the level being left. rowsChanged is the signal to read new
    // rows on.
    mStack.clear();
    mSavedSelections.clear();
    emit stackChanged();
    emit savedSelectionsChanged();
    setSelection(0);
    recompute();
}

// The selection stays at the same index, not on the same item: with row 4 selected and only three
// rows in the new data, selectedRow() is null until the selection moves. The first call makes the
// model ready, even with null data.
void SearchModel::setData(std::shared_ptr<const SearchData> data) {
    mData = data ? std::move(data) : SearchData::empty();
    emit searchDataChanged();
    if (!mReady) {
        mReady = true;
        emit readyChanged();
    }
    recompute();
}

void SearchModel::recompute() {
    std::vector<SearchResult> results;
    // While a page is open the results are empty, so going back to the top level runs the search
    // again instead of reusing old hits.
    if (mStack.empty()) {
        results = LibrarySearch::search(mQuery, kResultLimit, mData->index());
    }
    if (results != mResults) {
        mResults = std::move(results);
        emit resultsChanged();
    }
    std::vector<SearchRow> rows =
        buildRows(mStack.empty() ? nullptr : &mStack.back(), mResults, mData);
    // When nothing differs the old rows stay, along with the queues they share, and nobody is
    // notified. Otherwise the new rows are stored before either notice, so that receivers read
    // them and not the old ones.
    if (!sameRows(rows, mRows)) {
        mRows = std::move(rows);
        mRowsModel->rowsReplaced();
        emit rowsChanged();
    }
}

void SearchModel::setSelection(int64_t selection) {
    if (selection == mSelection) {
        return;
    }
    const int64_t previous = mSelection;
    mSelection = selection;
    mRowsModel->selectionMoved(previous);
    emit selectionChanged();
}

void SearchModel::moveSelection(int delta) {
    if (mRows.empty()) {
        return;
    }
    const int64_t last = static_cast<int64_t>(mRows.size()) - 1;
    // With five rows and row 4 selected, a step down gives 5 and is cut back to 4. The scroll tick
    // still rises, so the view hears of the key press even when the selection did not change;
    // hovering leaves the tick alone.
    setSelection(std::min(std::max<int64_t>(mSelection + delta, 0), last));
    ++mScrollTick;
    emit scrollTickChanged();
    mHoverGate.noteKeyPress(pointer());
}

void SearchModel::hover(int index) {
    if (!mHoverGate.allowsHover(pointer())) {
        return;
    }
    setSelection(index);
}

void SearchModel::push(SearchDest dest) {
    mHoverGate.noteKeyPress(pointer());
    // Saved selections and pages grow and shrink together. Drilling in from row 7 saves 7 and
    // selects row 0 of the page; pop() then takes the 7 back. The save must come before
    // setSelection(0), which overwrites it.
    mSavedSelections.push_back(mSelection);
    emit savedSelectionsChanged();
    mStack.push_back(std::move(dest));
    emit stackChanged();
    setSelection(0);
    recompute();
}

bool SearchModel::pop() {
    if (mStack.empty()) {
        return false;
    }
    mHoverGate.noteKeyPress(pointer());
    mStack.pop_back();
    emit stackChanged();
    int64_t restored = 0;
    if (!mSavedSelections.empty()) {
        restored = mSavedSelections.back();
        mSavedSelections.pop_back();
        emit savedSelectionsChanged();
    }
    setSelection(restored);
    recompute();
    return true;
}

void SearchModel::setPointerSource(PointerSource source) {
    mPointerSource = std::move(source);
}

void SearchModel::notePointer(double x, double y) {
    // Whole pixels, as the cursor query gives them: a point mapped through the items' offsets
    // may carry a rounding error that would read as a move.
    mReportedPointer = PointerHoverGate::Point{std::round(x), std::round(y)};
}

// A source that was set wins, then the last reported point. Once the overlay has reported a point,
// the system cursor is no longer asked.
PointerHoverGate::Point SearchModel::pointer() const {
    if (mPointerSource) {
        return mPointerSource();
    }
    if (mReportedPointer) {
        return *mReportedPointer;
    }
    const QPoint at = QCursor::pos();
    return {static_cast<double>(at.x()), static_cast<double>(at.y())};
}

std::optional<SearchRow> SearchModel::rowForResult(const SearchResult& result,
                                                   const SearchData& data) {
    const SearchItem& item = result.item;
    switch (item.type) {
    case SearchItemType::Song: {
        const Track* track = data.trackById(item.id);
        if (track == nullptr) {
            return std::nullopt;
        }
        // A song hit plays alone, not as part of the list of hits.
        SearchRow row = songRow(*track, "track-" + track->id, track->artistName, alone(*track), 0,
                                PlaybackContext::songs());
        row.typeLabel = "SONG";
        return row;
    }
    case SearchItemType::Album: {
        const Album* album = data.albumById(item.id);
        return album == nullptr ? std::nullopt : std::optional(albumRow(*album));
    }
    case SearchItemType::Artist: {
        const Artist* artist = data.artistById(item.id);
        return artist == nullptr ? std::nullopt : std::optional(SearchRow::artistRow(*artist));
    }
    case SearchItemType::Playlist: {
        const Playlist* playlist = data.playlistById(item.id);
        if (playlist == nullptr) {
            return std::nullopt;
        }
        SearchRow row;
        row.id = "playlist-" + playlist->id;
        row.name = playlist->name;
        // The subtitle comes from the hit, while the other kinds take theirs from the library
        // data.
        row.subtitle = item.subtitle;
        row.artPath = playlist->coverPath;
        row.shape = SearchRow::Shape::Rounded;
        row.typeLabel = "PLAYLIST";
        row.kind = *playlist;
        return row;
    }
    }
    return std::nullopt;
}

std::vector<SearchRow> SearchModel::buildRows(const SearchDest* dest,
                                              const std::vector<SearchResult>& results,
                                              const std::shared_ptr<const SearchData>& shared) {
    const SearchData& data = *shared;
    std::vector<SearchRow> rows;
    if (dest == nullptr) {
        rows.reserve(results.size());
        for (const SearchResult& result : results) {
            // Hits whose item is gone from the data are skipped, so there may be fewer rows than
            // results and a row's index must not be used to look up its result.
            if (auto row = rowForResult(result, data)) {
                rows.push_back(std::move(*row));
            }
        }
        return rows;
    }
    if (const auto* artist = std::get_if<Artist>(dest)) {
        for (const Album& album : data.albumsByArtist(artist->id)) {
            rows.push_back(albumRow(album));
        }
        if (!rows.empty()) {
            rows.front().sectionHeaderAbove = "Albums";
        }
        // Marks where the songs begin. With three albums and ten songs it is 3, so row 3 gets the
        // "Songs" header; without songs the size is still 3 and no header is set.
        const size_t firstSong = rows.size();
        for (const Track& track : data.tracksByArtist(artist->id)) {
            SearchRow row = songRow(track, "track-" + track.id, track.albumName, alone(track), 0,
                                    PlaybackContext::artist(artist->id));
            row.typeLabel = "SONG";
            rows.push_back(std::move(row));
        }
        if (rows.size() > firstSong) {
            rows[firstSong].sectionHeaderAbove = "Songs";
        }
        return rows;
    }
    std::shared_ptr<const std::vector<Track>> queue;
    std::string idPrefix = "track-";
    PlaybackContext context = PlaybackContext::songs();
    bool numberByPosition = false;
    if (const auto* album = std::get_if<Album>(dest)) {
        queue = std::make_shared<const std::vector<Track>>(data.tracksByAlbum(album->id));
        context = PlaybackContext::album(album->id);
    } else {
        const auto& playlist = std::get<Playlist>(*dest);
        // The page's queue is the search data's own list, kept alive with the data.
        const std::vector<Track>* songs = data.tracksByPlaylist(playlist.id);
        // This pointer shares ownership of the whole data set but points at one list inside it, so
        // nothing is copied, and rows or a player that keep it hold that data set alive after
        // setData() brings a newer one. A missing list becomes an empty queue, so the loop below
        // needs no null check.
        queue = songs != nullptr ? std::shared_ptr<const std::vector<Track>>(shared, songs)
                                 : std::make_shared<const std::vector<Track>>();
        context = PlaybackContext::playlist(playlist.id);
        numberByPosition = true;
    }
    rows.reserve(queue->size());
    for (size_t i = 0; i < queue->size(); ++i) {
        const Track& track = (*queue)[i];
        // A playlist can hold the same track twice, so the position goes into the id: track 9 at
        // positions 0 and 3 gives "pl-0-9" and "pl-3-9".
        std::string id =
            numberByPosition ? "pl-" + std::to_string(i) + "-" + track.id : "track-" + track.id;
        SearchRow row = songRow(track, std::move(id), track.artistName, queue,
                                static_cast<int64_t>(i), context);
        row.albumStyle = true;
        // Playlist rows count from 1 by position; album rows show the track's own number, which
        // may be absent.
        row.trackNumber = numberByPosition ? std::optional<int64_t>(static_cast<int64_t>(i) + 1)
                                           : track.trackNumber;
        row.duration = track.durationText();
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace vorrata
