/*
 * Holds a page's songs and groups, derives one display row per song, and turns the player's
 * changes into scroll requests. setList stores the list and rebuilds the row model; the model
 * keeps only what it derives from the groups and reads the rest back from the list by the same
 * index. Selection and playing marks are looked up when read, so a change in either needs only a
 * data signal and no rebuild. A new playing song passes through currentTrackChanged to
 * followNowPlaying, which picks a walk, a jump or nothing.
 */
#include "ui/albums/DetailTrackList.h"

#include "playback/Player.h"
#include "ui/browse/SongListMenu.h"
#include "ui/kit/NowPlayingWalker.h"
#include "ui/kit/TrackRowRules.h"
#include "ui/shell/RemovalModel.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/sharing/ShareLinkModel.h"
#include "ui/library/LibraryEditChain.h"
#include "ui/library/LibraryModel.h"
#include "ui/shell/WindowContext.h"

#include <QQuickItem>

#include <cmath>
#include <span>

namespace vorrata {

/** Walks the list row by row (no frame, no geometry) and asks the view to centre each row. */
class DetailTrackList::DefaultWalk final : public DetailWalk, public WalkList {
public:
    explicit DefaultWalk(DetailTrackList& list) : mList(list) {}
    void start(const NowPlayingScroll::Plan& plan, int from, int to, int count) override {
        mWalker.start(nullptr, 0, plan, std::nullopt, from, to, count, *this);
    }
    void cancel() override { mWalker.cancel(); }
    // The walk moves by rows here, so an offset is dropped and only centerRow reaches the view.
    void setContentOffset(double) override {}
    void centerRow(int row) override { emit mList.centerRowRequested(row); }

private:
    DetailTrackList& mList;
    NowPlayingWalker mWalker;
};

TrackListModel::TrackListModel(DetailTrackList& list, QObject* parent)
    : QAbstractListModel(parent), mList(list) {}

int TrackListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(mRows.size());
}

QHash<int, QByteArray> TrackListModel::roleNames() const {
    return {{TrackIdRole, "trackId"},
            {NumberRole, "number"},
            {TitleRole, "title"},
            {SecondaryRole, "secondary"},
            {ShowsSecondaryRole, "showsSecondary"},
            {DurationRole, "duration"},
            {DiscRole, "disc"},
            {DiscPaddedRole, "discPadded"},
            {SelectedRole, "selected"},
            {PlayingRole, "playing"},
            {GroupRole, "group"}};
}

// One index serves both mRows and the list's tracks, which works because rebuild gives mRows one
// entry per track. Anything that replaces the tracks must rebuild before rows are read again.
QVariant TrackListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(mRows.size())) {
        return {};
    }
    const auto at = static_cast<size_t>(index.row());
    const Track& track = mList.tracks()[at];
    const Row& row = mRows[at];
    switch (role) {
    case TrackIdRole:
        return QString::fromStdString(track.id);
    case NumberRole:
        return QString::fromStdString(TrackRowText::number(track));
    case TitleRole:
        return QString::fromStdString(track.title);
    case SecondaryRole:
        return QString::fromStdString(row.secondary);
    case ShowsSecondaryRole:
        return TrackRowText::showsSecondary(row.secondary);
    case DurationRole:
        return QString::fromStdString(track.durationText());
    case DiscRole:
        return static_cast<int>(row.disc);
    case DiscPaddedRole:
        return row.discPadded;
    case SelectedRole:
        // Asked at read time, not stored in Row, so marksChanged is enough after a selection or
        // player change.
        return mList.selection().contains(track.id);
    case PlayingRole:
        return mList.isPlaying(track.id);
    case GroupRole:
        return row.group;
    default:
        return {};
    }
}

// Each group runs from its start to the next group's start, the last one to the end of the list.
// With 10 songs and starts 0 and 6, the runs are rows 0 to 5 and 6 to 9. Starts must not decrease,
// since the length is an unsigned difference.
void TrackListModel::rebuild() {
    beginResetModel();
    mRows.clear();
    const std::vector<Track>& tracks = mList.tracks();
    const std::vector<DetailGroup>& groups = mList.groups();
    mRows.resize(tracks.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        // A start past the end is clamped and gives an empty run: 12 in a list of 10 becomes 10.
        const size_t start = std::min(groups[g].start, tracks.size());
        const size_t end =
            g + 1 < groups.size() ? std::min(groups[g + 1].start, tracks.size()) : tracks.size();
        const std::span<const Track> group(tracks.data() + start, end - start);
        for (size_t i = 0; i < group.size(); ++i) {
            Row& row = mRows[start + i];
            row.group = static_cast<int>(g);
            // The index counts from the group's start, not the page's, so dividers in one group
            // don't depend on the songs of another.
            const auto disc = DiscRules::discNumber(i, group);
            row.disc = disc.value_or(0);
            // The first row of a group gets no padding even with a divider. In a group starting at
            // row 6, a divider on row 6 has i = 0 and is unpadded, while one on row 9 has i = 3
            // and is padded.
            row.discPadded = disc.has_value() && i > 0;
            const Track& track = group[i];
            row.secondary = !track.artistName.empty() ? track.artistName : groups[g].fallbackArtist;
        }
    }
    endResetModel();
}

// Covers the whole list, as the rows that lost or gained a mark aren't tracked, but names only the
// two roles that can have changed. An empty list has no last row to name, hence the guard.
void TrackListModel::marksChanged() {
    if (!mRows.empty()) {
        emit dataChanged(index(0), index(static_cast<int>(mRows.size()) - 1),
                         {SelectedRole, PlayingRole});
    }
}

// The default walk is declared before mWalk in the class, so it exists when mWalk takes its
// address. The row model is a QObject child and goes with the list.
DetailTrackList::DetailTrackList(Page page, QObject* parent)
    : RowListController(parent), mPage(page), mDefaultWalk(std::make_unique<DefaultWalk>(*this)),
      mWalk(mDefaultWalk.get()), mRows(new TrackListModel(*this, this)) {
    // First of the selection's listeners, so the rows are marked before anyone reads them.
    connect(this, &RowListController::selectionChanged, this, [this] { mRows->marksChanged(); });
}

DetailTrackList::~DetailTrackList() {
    // The walk calls back into this list, so it is stopped while the members still exist. A walk
    // given to setWalk isn't owned and must still be alive here.
    mWalk->cancel();
}

void DetailTrackList::setLibrary(LibraryModel* library) {
    mLibrary = library;
}

void DetailTrackList::setEdits(LibraryEditChain* edits) {
    mEdits = edits;
}

// The new player's current song becomes the last one known without a scroll; only later changes
// move the view. The marks are refreshed because isPlaying asks the player.
void DetailTrackList::setPlayer(Player* player) {
    if (player == mPlayer) {
        return;
    }
    disconnect(mPlayerConnection);
    mPlayer = player;
    mLastTrack = player ? player->currentTrack() : std::nullopt;
    if (player) {
        mPlayerConnection = connect(player, &Player::currentTrackChanged, this,
                                    &DetailTrackList::currentTrackChanged);
    }
    mRows->marksChanged();
}

void DetailTrackList::setList(std::vector<Track> tracks, std::vector<DetailGroup> groups,
                              std::optional<std::vector<Track>> bulkOrder) {
    mTracks = std::move(tracks);
    mGroups = std::move(groups);
    // At least one group, starting at 0, is kept so that rebuild covers the songs of a page that
    // gave none.
    if (mGroups.empty()) {
        mGroups.push_back({});
    }
    mBulkOrder = std::move(bulkOrder);
    // Runs after both tracks and groups are in place, and before listChanged, so its listeners
    // read the new rows.
    mRows->rebuild();
    emit listChanged();
    if (!currentId().empty()) {
        emit currentRowChanged(); // its song may sit on another row now, or be gone
    }
}

// Compares ids, so a song listed twice is marked on both rows.
bool DetailTrackList::isPlaying(const std::string& id) const {
    return mPlayer && mPlayer->currentTrack() && mPlayer->currentTrack()->id == id;
}

// The player gets the whole page list with the row as its position, not just the one song. False
// means that no player is set.
bool DetailTrackList::playFrom(int row) {
    if (!mPlayer) {
        return false;
    }
    mPlayer->play(mTracks, row, false, mContext);
    return true;
}

// Builds the entries anew at each call, from the current selection. The handlers hold a QPointer,
// so one run after the list is gone does nothing, and they take the song itself, so a reordered
// list can't redirect them to another row.
std::vector<NeonMenuEntry> DetailTrackList::menuFor(int row) {
    if (row < 0 || row >= count()) {
        return {};
    }
    QPointer<DetailTrackList> self(this);
    SongMenuActions actions = libraryMenuActions({this, mLibrary, mEdits, mNavigator});
    actions.share = [self](const Track& track) {
        if (self && self->mShareLink) {
            self->mShareLink->setPending(ShareTarget{track});
        }
    };
    actions.getInfo = [self](const Track& track) {
        if (self) {
            self->showTrackInfo(track);
        }
    };
    actions.removeFromLibrary = [self](const Track& track) {
        if (self && self->mRemoval) {
            self->mRemoval->setPending(
                RemoveTarget{RemoveTarget::Kind::Song, track.id, track.title, 0});
        }
    };
    actions.toggleSelection = [self](const Track& track) {
        if (self) {
            self->toggleSelection(track.id);
        }
    };
    actions.editSelected = [self] {
        if (self) {
            self->setShowingBulkEdit(true);
        }
    };
    const SongMenuPage page = mPage == Page::Album ? SongMenuPage::album() : SongMenuPage::artist();
    return songMenuEntries(mTracks[static_cast<size_t>(row)], page, selection(), actions);
}

void DetailTrackList::openMenu(int row, QQuickItem* source, QPointF position, bool byKeys) {
    // Passes a builder instead of finished entries: the menu reflects the list and selection at
    // the time it is called.
    NeonContextMenuModel::presentFrom(
        source, position, [this, row] { return menuFor(row); },
        byKeys ? NeonContextMenuModel::OpenedBy::Keys : NeonContextMenuModel::OpenedBy::Pointer);
}

QStringList DetailTrackList::menuTitles(int row) {
    return vorrata::menuTitles(menuFor(row));
}

// Runs the first entry with that title that has a handler. The entries belong to the loop, so a
// handler that changes the list or selection doesn't disturb them.
bool DetailTrackList::triggerMenu(int row, const QString& title) {
    for (const NeonMenuEntry& entry : menuFor(row)) {
        if (entry.kind() != MenuEntryKind::Separator && entry.title() == title && entry.handler()) {
            entry.handler()();
            return true;
        }
    }
    return false;
}

void DetailTrackList::showTrackInfo(const Track& track) {
    // A page inside the window hands the sheet to it, which shows one sheet at a time.
    if (WindowContext* window = mNavigator.data()) {
        window->requestTrackInfo(QString::fromStdString(track.id));
        return;
    }
    // A copy, so the sheet keeps its song when setList replaces the list.
    mEditing = track;
    emit sheetsChanged();
}

// With a window, a request to show is passed on and mShowingBulkEdit stays false, so the next
// request isn't taken for a repeat. Closing takes the path below.
void DetailTrackList::setShowingBulkEdit(bool showing) {
    if (showing == mShowingBulkEdit) {
        return;
    }
    if (WindowContext* window = mNavigator.data(); window && showing) {
        // The sheet gets the listed songs only; none listed, the window opens nothing.
        QStringList ids;
        for (const Track& track : selectedTracks()) {
            ids.append(QString::fromStdString(track.id));
        }
        window->requestTracksEdit(ids);
        return;
    }
    mShowingBulkEdit = showing;
    emit sheetsChanged();
}

QString DetailTrackList::editingTrackId() const {
    return mEditing ? QString::fromStdString(mEditing->id) : QString();
}

void DetailTrackList::closeTrackInfo() {
    if (mEditing) {
        mEditing.reset();
        emit sheetsChanged();
    }
}

void DetailTrackList::currentTrackChanged() {
    std::optional<Track> current = mPlayer ? mPlayer->currentTrack() : std::nullopt;
    // A signal that brings an equal song is dropped here, so it neither cancels a running walk nor
    // scrolls again.
    if (current == mLastTrack) {
        return;
    }
    std::optional<Track> previous = std::move(mLastTrack);
    mLastTrack = current;
    mRows->marksChanged();
    followNowPlaying(previous, current);
}

void DetailTrackList::followNowPlaying(const std::optional<Track>& previous,
                                       const std::optional<Track>& current) {
    // Stopped before anything else, or an earlier walk could go on towards the previous song, even
    // when the new one isn't listed.
    mWalk->cancel();
    // Whatever happens below, the silence a double click asked for is used up.
    const bool programmatic = takeProgrammaticPlay();
    if (!current || mTracks.empty()) {
        return;
    }
    const std::optional<int> newRow = rowOf(current->id);
    if (!newRow) {
        return;
    }
    const std::optional<int> oldRow = previous ? rowOf(previous->id) : std::nullopt;
    const auto plan = NowPlayingScroll::plan(oldRow, newRow, !programmatic,
                                             NowPlayingScroll::OvershootStyle::Groove);
    if (!plan) {
        return;
    }
    // A walk needs two different listed rows. From row 3 to row 7 it walks; if the previous song
    // isn't on this page, or sits on the same row, the view jumps to the new row.
    if (oldRow && *oldRow <= count() - 1 && std::abs(*oldRow - *newRow) > 0) {
        mWalk->start(*plan, *oldRow, *newRow, count());
        return;
    }
    emit centerRowRequested(*newRow);
}

} // namespace vorrata
