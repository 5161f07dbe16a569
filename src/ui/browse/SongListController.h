#pragma once

#include "library/Track.h"
#include "ui/browse/DisplayedTracks.h"
#include "ui/kit/NowPlayingWalker.h"
#include "ui/browse/RowListController.h"
#include "ui/browse/SongListRules.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * The state and rules of one song list (the songs screen, a playlist's page): the display
 * order (search, else the column sort, else the input order), the rows' selection and keys
 * over that order (RowListController), plays from a row and Shuffle All, the row drag and its
 * drop, and the now-playing frame's walk when the playing song changes. The search index and
 * sort keys are built off the GUI thread once per change of the tracks; a build that a newer
 * one overtook is dropped. Main thread only.
 */
class SongListController : public RowListController {
    Q_OBJECT

public:
    /** Positions in the tracks, in the order a search shows them. */
    using Filter = std::function<std::vector<size_t>(std::string_view search)>;
    /** Builds a track list's search (on a worker thread). */
    using ScopeBuilder = std::function<Filter(std::shared_ptr<const std::vector<Track>> tracks)>;

    /** What the list asks of the player; the owner binds the playback context. */
    struct Hooks {
        std::function<void(const std::vector<Track>& tracks, int64_t start, bool randomStart)> play;
        std::function<bool()> shuffleEnabled;
        /** Sets the switch without reordering the queue. */
        std::function<void(bool)> setShuffleEnabled;
        /** Receives the full id order after a drop; none: the list cannot be reordered. */
        std::function<void(std::vector<std::string>)> reorder;
        /** The search index of the tracks; none: searches find nothing. */
        ScopeBuilder buildScope;
    };

    static constexpr double kRowHeight = 48;

    /** The songs' search: title, then artist, then album, ties by title (the track scope). */
    [[nodiscard]] static ScopeBuilder songSearch();

    SongListController(Hooks hooks, bool sortable, QObject* parent = nullptr);
    /** Walks on `clock` (tests). */
    SongListController(Hooks hooks, bool sortable, LoopClock& clock, QObject* parent = nullptr);
    ~SongListController() override;

    // Input and display order.
    void setTracks(std::vector<Track> tracks);
    /**
     * The same, over a list shared with its owner (the library's own), which is never copied;
     * handing in the list already held changes nothing.
     */
    void setTracks(std::shared_ptr<const std::vector<Track>> tracks);
    [[nodiscard]] const std::vector<Track>& tracks() const noexcept { return *mTracks; }
    [[nodiscard]] const DisplayedTracks& displayed() const noexcept { return mDisplayed; }
    /** The index and sort keys of the current tracks are built. */
    [[nodiscard]] bool indexReady() const noexcept { return mIndexReady; }

    void setSearch(std::string search);
    [[nodiscard]] const std::string& search() const noexcept { return mSearch; }
    void tapSortHeader(SongSort column);
    [[nodiscard]] SongSort sort() const noexcept { return mSort; }
    [[nodiscard]] bool ascending() const noexcept { return mAscending; }
    [[nodiscard]] bool sortable() const noexcept { return mSortable; }
    [[nodiscard]] bool reorderable() const noexcept { return static_cast<bool>(mHooks.reorder); }

    [[nodiscard]] std::string countText() const { return songCountText(mDisplayed.size()); }
    [[nodiscard]] std::string listToken() const;

    // Plays.
    void handleArtClick(int index) { handleRowClick(RowClick::Kind::Double, index); }
    /** Plays the list from its first row shown (Return in the search); none shown, nothing. */
    void playFirst();
    void shuffleAll();

    // Row drag.
    void beginDrag(const std::string& songId);
    /** Target `index` is under the pointer and offers its own position. */
    void enterDrop(int index) { offerDrop(index, index); }
    /** Target `area` is under the pointer and offers position `index` (a row's half). */
    void offerDrop(int area, int index);
    /** Leaves target `area`; a target that already offered since keeps its offer. */
    void exitDrop(int area);
    /** The drag ended; without a drop it is forgotten, so foreign text stays refused. */
    void endDrag();
    [[nodiscard]] bool acceptsDrop(std::string_view text) const noexcept {
        return reorderable() && mDrag.accepts(text);
    }
    /** Drops the dragged song at `index` and reports the new order; false when refused. */
    bool commitDrop(int index, std::string_view text);
    [[nodiscard]] const SongDrag& drag() const noexcept { return mDrag; }

    // Now playing.
    /** The frame the walk moves; none until the view gives one. */
    void setFrame(WalkFrame* frame) noexcept { mFrame = frame; }
    void setWalkList(WalkList* list) noexcept { mWalkList = list; }
    /** The list's scroll geometry, recorded at each change. */
    void recordScroll(double offset, double maxOffset, double viewportHeight);
    /** The playing song changed from `previous` to `current`. */
    void followNowPlaying(const std::optional<Track>& previous,
                          const std::optional<Track>& current);
    /** Stops a walk and rests the frame. */
    void stopNowPlayingScroll();
    /** Find, or a new search: the walk stops, the frame rests and row 0 goes to the top. */
    void scrollToTop();
    [[nodiscard]] const NowPlayingWalker& walker() const noexcept { return mWalker; }

signals:
    void displayedChanged();
    void sortChanged();
    void searchChanged();
    void indexReadyChanged();
    /** Row 0 goes to the top (a new search, a Find). */
    void scrollToTopRequested();
    /** The row to centre at once, without a walk. */
    void centerRowRequested(int row);

protected:
    [[nodiscard]] size_t shownCount() const override { return mDisplayed.size(); }
    [[nodiscard]] const std::string& shownId(size_t row) const override {
        return mDisplayed[row].id;
    }
    /** The input order, not as shown. */
    [[nodiscard]] const std::vector<Track>& selectionOrder() const override { return *mTracks; }
    bool playFrom(int row) override;

private:
    void rebuildIndex();
    void recompute();
    /** The current row, the selection and its anchor go. */
    void forgetRows();
    void startFollow(const std::optional<Track>& previous, const std::optional<Track>& current);

    Hooks mHooks;
    bool mSortable;
    std::shared_ptr<const std::vector<Track>> mTracks;
    DisplayedTracks mDisplayed;
    std::string mSearch;
    SongSort mSort = SongSort::Title;
    bool mAscending = true;
    SongDrag mDrag;

    // The index of mTracks once built.
    uint64_t mIndexGeneration = 0;
    bool mIndexReady = false;
    std::shared_ptr<const SongSortKeys> mKeys;
    Filter mFilter;
    // The ids shown before the tracks changed, in their order, until the new index is built.
    std::vector<std::string> mHeldIds;

    NowPlayingWalker mWalker;
    WalkFrame* mFrame = nullptr;
    WalkList* mWalkList = nullptr;
    double mScrollOffset = 0;
    double mMaxOffset = 0;
    double mViewportHeight = 400;
    std::string mLastToken;
};

} // namespace vorrata
