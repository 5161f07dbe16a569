/*
 * Runs a song list: which rows show and in what order, plus sorting, search, playing, drag
 * reordering and scrolling to the current song. New tracks start a background build of sort keys
 * and search filter; until it ends recompute keeps the held order where there is one, and it runs
 * again with the finished index. Only recompute replaces mDisplayed, and playing, dropping and
 * following use row positions in it. Code that changes tracks, sort or search must do so before
 * calling recompute.
 */
#include "ui/browse/SongListController.h"

#include "ui/browse/RowChanges.h"

#include "base/UnicodeText.h"
#include "ui/library/FilterScope.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vorrata {

namespace {

// The worker's result in one piece, so keys and filter come from the same tracks.
struct BuiltIndex {
    std::shared_ptr<const SongSortKeys> keys;
    SongListController::Filter filter;
};

} // namespace

// Works in two stages: the outer function builds the scope once per track list, on the worker, and
// the filter it returns runs for each search. The filter shares ownership of the scope, so the
// scope lives as long as any copy of the filter.
SongListController::ScopeBuilder SongListController::songSearch() {
    return [](std::shared_ptr<const std::vector<Track>> tracks) -> Filter {
        auto scope =
            std::make_shared<const FilterScope<Track>>(trackFilterScope(std::move(tracks)));
        return [scope](std::string_view search) {
            const std::vector<uint32_t> positions = scope->matches(search);
            return std::vector<size_t>(positions.begin(), positions.end());
        };
    };
}

SongListController::SongListController(Hooks hooks, bool sortable, QObject* parent)
    : RowListController(parent), mHooks(std::move(hooks)), mSortable(sortable),
      mTracks(std::make_shared<const std::vector<Track>>()) {
    // Starts from the empty list's token, so the first recompute has something to compare with.
    mLastToken = listToken();
}

SongListController::SongListController(Hooks hooks, bool sortable, LoopClock& clock,
                                       QObject* parent)
    : RowListController(parent), mHooks(std::move(hooks)), mSortable(sortable),
      mTracks(std::make_shared<const std::vector<Track>>()), mWalker(clock) {
    mLastToken = listToken();
}

SongListController::~SongListController() {
    mWalker.cancel();
}

void SongListController::setTracks(std::vector<Track> tracks) {
    setTracks(std::make_shared<const std::vector<Track>>(std::move(tracks)));
}

void SongListController::setTracks(std::shared_ptr<const std::vector<Track>> tracks) {
    // mTracks is dereferenced without checks elsewhere, so null becomes an empty list here.
    if (!tracks) {
        tracks = std::make_shared<const std::vector<Track>>();
    }
    // Only the same shared vector is skipped; an equal list in a new vector is still indexed
    // again.
    if (tracks == mTracks) {
        return;
    }
    // The selection holds ids; it stands while the same songs, in the same order, are listed.
    const bool sameIds = std::equal(
        tracks->begin(), tracks->end(), mTracks->begin(), mTracks->end(),
        [](const Track& next, const Track& shown) { return next.id == shown.id; });
    if (!sameIds) {
        clearSelection();
    }
    // Until the new tracks' keys are built, the rows shown keep their order (new songs after
    // them), so a refresh or a removal does not shuffle the list under the person's eyes.
    const int shownRow = currentRow();
    // Taken before the rows change; a negative row counts as none.
    const std::optional<int> previousRow =
        shownRow >= 0 ? std::optional<int>(shownRow) : std::nullopt;
    // Holding matters only where the order depends on the index. An unsorted list without a search
    // shows the tracks in their own order at once.
    if (mSortable || !trimSpacesAndTabs(mSearch).empty()) {
        mHeldIds.clear();
        mHeldIds.reserve(mDisplayed.size());
        for (const Track& track : mDisplayed) {
            mHeldIds.push_back(track.id);
        }
    }
    mTracks = std::move(tracks);
    // Must come before recompute: it clears mIndexReady, without which the old keys or filter
    // would be applied to the new tracks.
    rebuildIndex();
    recompute();
    // The current row stays on its song, or on the nearest row left where the song went.
    std::vector<std::string_view> ids;
    // The views borrow the ids of the listed tracks, so mDisplayed must not be replaced while they
    // are in use.
    ids.reserve(mDisplayed.size());
    for (const Track& track : mDisplayed) {
        ids.push_back(track.id);
    }
    setCurrentId(currentAfterChange(currentId(), previousRow, ids));
}

void SongListController::rebuildIndex() {
    // Marks this build as the latest. If tracks change during build 5, build 6 starts, and when 5
    // ends its number no longer matches and its result is dropped.
    const uint64_t generation = ++mIndexGeneration;
    if (mIndexReady) {
        mIndexReady = false;
        emit indexReadyChanged();
    }
    // The worker gets its own shared pointer and a copy of the builder instead of `this`, so it
    // touches no member from another thread.
    std::shared_ptr<const std::vector<Track>> tracks = mTracks;
    ScopeBuilder builder = mHooks.buildScope;
    QFuture<BuiltIndex> future = QtConcurrent::run([tracks, builder] {
        BuiltIndex built;
        built.keys = std::make_shared<const SongSortKeys>(SongSortKeys::build(*tracks));
        if (builder) {
            built.filter = builder(tracks);
        }
        return built;
    });
    // The watcher goes with the list, so a build that ends after the list is gone calls no one.
    auto* watcher = new QFutureWatcher<BuiltIndex>(this);
    connect(watcher, &QFutureWatcher<BuiltIndex>::finished, this, [this, watcher, generation] {
        // Deleted later because this code runs inside the watcher's own signal.
        watcher->deleteLater();
        const BuiltIndex built = watcher->result();
        if (generation != mIndexGeneration) {
            return; // the tracks changed again meanwhile
        }
        mKeys = built.keys;
        mFilter = built.filter;
        // Set before recompute, which ignores the keys and the filter while this is false.
        mIndexReady = true;
        mHeldIds.clear();
        recompute();
        emit indexReadyChanged();
    });
    // Set after connecting, so the finished signal of a quick build is not missed.
    watcher->setFuture(future);
}

std::string SongListController::listToken() const {
    return songListToken(*mTracks, mSort, mAscending, mSearch);
}

void SongListController::recompute() {
    std::vector<size_t> shown;
    const std::vector<Track>& tracks = *mTracks;
    const bool searching = !trimSpacesAndTabs(mSearch).empty();
    // Only spaces and tabs are blank; a line break counts as text.
    if (!mIndexReady && !mHeldIds.empty() && (mSortable || searching)) {
        // Held ids last from setTracks until its build ends or the search changes.
        shown = heldOrder(mHeldIds, tracks, searching);
    } else if (searching) {
        // Until the index is built a search finds nothing.
        if (mFilter && mIndexReady) {
            // The filter gets the search untrimmed; trimming only decides whether it is blank.
            // Positions beyond the list are skipped.
            for (const size_t index : mFilter(mSearch)) {
                if (index < tracks.size()) {
                    shown.push_back(index);
                }
            }
        }
    } else if (mSortable) {
        // Without held rows, as on a first load, sorting runs on an empty key set until the build
        // ends and recompute runs again.
        const SongSortKeys empty;
        const SongSortKeys& keys = mKeys && mIndexReady ? *mKeys : empty;
        shown = sortedOrder(tracks, keys, mSort, mAscending);
    } else {
        shown.resize(tracks.size());
        // Three tracks give 0, 1, 2: the list's own order.
        std::iota(shown.begin(), shown.end(), size_t{0});
    }
    mDisplayed = DisplayedTracks(mTracks, std::move(shown));
    const std::string token = listToken();
    // The token is made from tracks, sort, direction and search, not from the index, so the
    // recompute at the end of a build leaves a running scroll alone.
    if (token != mLastToken) {
        mLastToken = token;
        stopNowPlayingScroll();
    }
    emit displayedChanged();
    // The same song may now sit on another row, so the row is announced though the id did not
    // change.
    if (!currentId().empty()) {
        emit currentRowChanged();
    }
}

void SongListController::forgetRows() {
    setCurrentId({});
    clearSelection();
}

void SongListController::setSearch(std::string search) {
    if (search == mSearch) {
        return;
    }
    mSearch = std::move(search);
    mHeldIds.clear(); // another search's rows are not this one's
    forgetRows();
    recompute();
    emit searchChanged();
    scrollToTop();
}

void SongListController::scrollToTop() {
    stopNowPlayingScroll();
    emit scrollToTopRequested();
}

void SongListController::tapSortHeader(SongSort column) {
    if (!mSortable) {
        return;
    }
    // A second tap on the same column flips the direction; another column starts ascending.
    if (column == mSort) {
        mAscending = !mAscending;
    } else {
        mSort = column;
        mAscending = true;
    }
    // The current row keeps its song in the new order; the selection goes.
    clearSelection();
    recompute();
    emit sortChanged();
}

bool SongListController::playFrom(int row) {
    if (mHooks.play) {
        // The player gets a copy of the rows as shown, so `row` names the same song there, and
        // later sorting or searching does not touch that copy.
        mHooks.play(mDisplayed.copy(), row, false);
    }
    return true;
}

void SongListController::playFirst() {
    if (mDisplayed.size() > 0) {
        // Takes the same path as a double click on the first row.
        handleRowClick(RowClick::Kind::Double, 0);
    }
}

void SongListController::shuffleAll() {
    if (mDisplayed.empty()) {
        return;
    }
    // Shuffle is switched on before playing starts, and only when both hooks exist and it is off.
    if (mHooks.shuffleEnabled && mHooks.setShuffleEnabled && !mHooks.shuffleEnabled()) {
        mHooks.setShuffleEnabled(true);
    }
    if (mHooks.play) {
        mHooks.play(mDisplayed.copy(), 0, true);
    }
}

void SongListController::beginDrag(const std::string& songId) {
    if (!reorderable()) {
        return;
    }
    mDrag.dragId = songId;
    // Clears a target left from an earlier drag.
    mDrag.dropIndex.reset();
    mDrag.dropArea.reset();
}

void SongListController::offerDrop(int area, int index) {
    // Offers are ignored unless a drag was begun on this list.
    if (mDrag.dragId) {
        mDrag.dropIndex = index;
        mDrag.dropArea = area;
    }
}

void SongListController::exitDrop(int area) {
    // Entering area 2 may be reported before leaving area 1; the late exit from 1 then finds 2
    // stored and keeps the new target.
    if (mDrag.dropArea == area) {
        mDrag.dropIndex.reset();
        mDrag.dropArea.reset();
    }
}

void SongListController::endDrag() {
    mDrag.clear();
}

bool SongListController::commitDrop(int index, std::string_view text) {
    if (!acceptsDrop(text)) {
        return false;
    }
    std::vector<std::string> ids;
    ids.reserve(mDisplayed.size());
    for (const Track& track : mDisplayed) {
        ids.push_back(track.id);
    }
    std::optional<std::vector<std::string>> order = commitSongDrop(mDrag, index, ids);
    // Without a resulting order nothing is reordered, but the drop still counts as accepted.
    if (order && mHooks.reorder) {
        mHooks.reorder(std::move(*order));
    }
    return true;
}

// The next startFollow uses these values as the geometry of its walk.
void SongListController::recordScroll(double offset, double maxOffset, double viewportHeight) {
    mScrollOffset = offset;
    mMaxOffset = maxOffset;
    mViewportHeight = viewportHeight;
}

void SongListController::stopNowPlayingScroll() {
    mWalker.cancel();
    if (mFrame) {
        mFrame->reset();
    }
}

void SongListController::followNowPlaying(const std::optional<Track>& previous,
                                          const std::optional<Track>& current) {
    startFollow(previous, current);
    // Comes last because startFollow still asks isProgrammaticPlay.
    takeProgrammaticPlay();
}

void SongListController::startFollow(const std::optional<Track>& previous,
                                     const std::optional<Track>& current) {
    // Position and lift are read before the frame is reset, so a new walk can go on from where the
    // interrupted one stands.
    const std::optional<double> walkPosition =
        mFrame ? mFrame->walkPosition() : std::optional<double>();
    const double lift = mFrame ? mFrame->lift() : 0;
    mWalker.cancel();
    if (mFrame && mFrame->walkPosition()) {
        mFrame->setWalkPosition(std::nullopt);
    }
    const std::optional<int> to = current ? rowOf(current->id) : std::nullopt;
    // The current song may be absent, for example filtered out by a search; then the frame is
    // reset and nothing scrolls.
    if (!to) {
        if (mFrame) {
            mFrame->reset();
        }
        return;
    }
    const std::optional<int> from = previous ? rowOf(previous->id) : std::nullopt;
    const std::optional<NowPlayingScroll::Plan> plan = NowPlayingScroll::plan(
        from, to, !isProgrammaticPlay(), NowPlayingScroll::OvershootStyle::Groove);
    if (mFrame) {
        mFrame->reset();
    }
    if (!plan) {
        return;
    }
    // An interrupted walk wins over the previous song's row: stopped at 12.4, the new walk starts
    // at 12.4.
    const std::optional<double> start =
        walkPosition ? walkPosition
                     : (from ? std::optional<double>(*from) : std::optional<double>());
    const auto count = static_cast<int>(mDisplayed.size());
    // With 10 rows the start must lie within 0 to 9, since the list may have shrunk during a walk.
    // A start within 0.001 of a row from the target counts as already there.
    if (start && *start >= 0 && *start <= count - 1 && std::abs(*start - *to) > 0.001 &&
        mWalkList) {
        const WalkGeometry geometry{kRowHeight, mViewportHeight, mScrollOffset, mMaxOffset};
        mWalker.start(mFrame, lift, *plan, geometry, *start, *to, count, *mWalkList);
        return;
    }
    // With no usable start, no distance to cover or no walk list, the view is asked to center the
    // row directly.
    emit centerRowRequested(*to);
}

} // namespace vorrata
