/*
 * Presents the list a SongListController keeps as rows for Qt views, and passes their clicks,
 * keys, drags and searches on to it. Tracks come from the library or a setter, the controller
 * orders them and emits displayedChanged, and onDisplayedChanged turns the difference into row
 * signals. mShown holds the list the views were told of, mRows points into it and mShownSelected
 * runs parallel to mRows, so they have to be kept in step. Changing whether the list can be sorted
 * or reordered replaces the controller, which makeList wires up afresh.
 */
#include "ui/browse/SongListModel.h"
#include "ui/browse/RowChanges.h"

#include "playback/Player.h"
#include "ui/browse/SongListMenu.h"
#include "ui/browse/SongListRules.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/library/LibraryModel.h"
#include "ui/shell/WindowContext.h"

namespace vorrata {

namespace {

// Reads the bytes as UTF-8, as QString::fromStdString does.
QString text(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

SongListModel::SongListModel(QObject* parent) : QAbstractListModel(parent) {
    makeList(playerHooks());
}

// With hooks from outside, mOwnHooks is false, which keeps the setters below from replacing them
// with the player's.
SongListModel::SongListModel(SongListController::Hooks hooks, bool sortable, QObject* parent)
    : QAbstractListModel(parent), mSortable(sortable), mOwnHooks(false) {
    makeList(std::move(hooks));
}

// Replaces the controller, carrying over nothing but the tracks: search, sort and selection start
// again from the new controller's own state. Callers that already have rows call
// onDisplayedChanged afterwards to bring them in line.
void SongListModel::makeList(SongListController::Hooks hooks) {
    // A reorder hook makes the controller reorderable, so one is added only when the model is set
    // to be. A hook that the caller supplied is kept.
    if (!hooks.reorder && mReorderable) {
        hooks.reorder = [this](std::vector<std::string> order) {
            QStringList ids;
            for (const std::string& id : order) {
                ids.append(text(id));
            }
            emit reordered(ids);
        };
    }
    // Copied out first, because the assignment below destroys the old controller and its list.
    std::vector<Track> tracks = mList ? mList->tracks() : std::vector<Track>();
    mList = std::make_unique<SongListController>(std::move(hooks), mSortable);
    // The controller gets bare pointers to the model's own mover and frame, so each new controller
    // has to be given them again.
    mList->setWalkList(&mMover);
    mFrame.reset();
    mList->setFrame(&mFrame);
    connect(mList.get(), &SongListController::displayedChanged, this,
            &SongListModel::onDisplayedChanged);
    connect(mList.get(), &SongListController::selectionChanged, this,
            &SongListModel::onSelectionChanged);
    connect(mList.get(), &SongListController::sortChanged, this, &SongListModel::sortChanged);
    connect(mList.get(), &SongListController::currentRowChanged, this,
            &SongListModel::currentRowChanged);
    connect(mList.get(), &SongListController::menuRequested, this, &SongListModel::menuRequested);
    connect(mList.get(), &SongListController::searchChanged, this, &SongListModel::searchChanged);
    connect(mList.get(), &SongListController::scrollToTopRequested, this,
            &SongListModel::scrollToTopRequested);
    connect(mList.get(), &SongListController::centerRowRequested, this,
            &SongListModel::centerRowRequested);
    // Comes after the connections, so that signals sent while the tracks are taken in reach the
    // model.
    if (!tracks.empty()) {
        mList->setTracks(std::move(tracks));
    }
}

// The hooks look at mPlayer and mSource when they are called, so a player or source set later
// needs no new controller.
SongListController::Hooks SongListModel::playerHooks() {
    SongListController::Hooks hooks;
    hooks.play = [this](const std::vector<Track>& tracks, int64_t start, bool randomStart) {
        // Sent before the player is checked, so listeners hear of a play even when no player is
        // set.
        emit playStarted(static_cast<int>(start), randomStart);
        if (!mPlayer) {
            return;
        }
        // Any source other than "songs" is taken as a playlist id, here and in menuFor.
        const PlaybackContext context = mSource == QLatin1String("songs")
                                            ? PlaybackContext::songs()
                                            : PlaybackContext::playlist(mSource.toStdString());
        mPlayer->play(tracks, start, randomStart, context);
    };
    hooks.shuffleEnabled = [this] { return mPlayer && mPlayer->shuffleEnabled(); };
    hooks.setShuffleEnabled = [this](bool on) {
        if (mPlayer) {
            mPlayer->setShuffleEnabled(on);
        }
    };
    hooks.buildScope = SongListController::songSearch();
    return hooks;
}

int SongListModel::rowCount(const QModelIndex& parent) const {
    // Counts mRows rather than the controller's list, which may already have changed while the
    // views still wait for the row signals. A valid parent has no children, since the list is
    // flat.
    return parent.isValid() ? 0 : static_cast<int>(mRows.size());
}

QVariant SongListModel::data(const QModelIndex& index, int role) const {
    // The row is checked for being negative before the cast, which would turn -1 into a huge
    // index.
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= mRows.size()) {
        return {};
    }
    const Track& track = *mRows[static_cast<size_t>(index.row())];
    switch (role) {
    case IdRole:
        return text(track.id);
    case TitleRole:
        return text(track.title);
    case ArtistRole:
        return text(track.artistName);
    case AlbumRole:
        return text(track.albumName);
    case DurationRole:
        return text(track.durationText());
    case ArtPathRole:
        // A track without art gives an empty string, so the role always holds text.
        return track.albumArtPath ? text(*track.albumArtPath) : QString();
    case SelectedRole:
        return mList->selection().contains(track.id);
    case FavoriteRole:
        return mLibrary && mLibrary->favoriteIds().count(track.id) > 0;
    case UnsavedRole:
        return mUnsaved.contains(track.id);
    default:
        return {};
    }
}

// Delegates read the roles by these names, so a role added to data() needs its name here too.
QHash<int, QByteArray> SongListModel::roleNames() const {
    return {{IdRole, "songId"},         {TitleRole, "title"},       {ArtistRole, "artist"},
            {AlbumRole, "album"},       {DurationRole, "duration"}, {ArtPathRole, "artPath"},
            {SelectedRole, "selected"}, {FavoriteRole, "favorite"}, {UnsavedRole, "unsaved"}};
}

LibraryModel* SongListModel::library() const {
    return mLibrary.data();
}

// Moves both connections to the new library and reloads. Setting none leaves the tracks already
// shown in place, since reloadTracks then has nothing to read.
void SongListModel::setLibrary(LibraryModel* model) {
    if (model == mLibrary) {
        return;
    }
    disconnect(mTracksConnection);
    disconnect(mFavoritesConnection);
    mLibrary = model;
    if (mLibrary) {
        mTracksConnection =
            connect(mLibrary, &LibraryModel::tracksChanged, this, &SongListModel::reloadTracks);
        mFavoritesConnection = connect(mLibrary, &LibraryModel::favoriteIdsChanged, this, [this] {
            // An empty list has no last row: index(-1) would be invalid.
            if (rowCount() > 0) {
                emit dataChanged(index(0), index(rowCount() - 1), {FavoriteRole});
            }
        });
    }
    reloadTracks();
    emit libraryChanged();
}

Player* SongListModel::player() const {
    return mPlayer.data();
}

// Takes the new player's current track without a walk; followNowPlaying is called only when that
// player later changes its track.
void SongListModel::setPlayer(Player* model) {
    if (model == mPlayer) {
        return;
    }
    disconnect(mCurrentConnection);
    mPlayer = model;
    mCurrent = mPlayer ? mPlayer->currentTrack() : std::nullopt;
    if (mPlayer) {
        mCurrentConnection = connect(mPlayer, &Player::currentTrackChanged, this, [this] {
            // Copied before mCurrent is overwritten, since the controller needs both the old and
            // the new song.
            const std::optional<Track> previous = mCurrent;
            mCurrent = mPlayer->currentTrack();
            updatePlayingRow();
            mList->followNowPlaying(previous, mCurrent);
        });
    }
    updatePlayingRow();
    emit playerChanged();
}

// Switching to "songs" loads the library's tracks at once. Switching to a playlist keeps the
// current tracks until setTracks or setTrackMaps hands in others.
void SongListModel::setSource(const QString& source) {
    if (source == mSource) {
        return;
    }
    mSource = source;
    reloadTracks();
    emit sourceChanged();
}

void SongListModel::setSortable(bool sortable) {
    if (sortable == mSortable) {
        return;
    }
    mSortable = sortable;
    // A controller takes its sortable flag when it is made, so the change needs a new one.
    if (mOwnHooks) {
        makeList(playerHooks());
        // Called directly because makeList passes no tracks on when there were none, so no signal
        // can be counted on to refresh the rows.
        onDisplayedChanged();
    }
    emit sortChanged();
}

// Ignored for a list with hooks from outside, whose reorder hook was settled at construction.
void SongListModel::setReorderable(bool reorderable) {
    if (reorderable == mReorderable || !mOwnHooks) {
        return;
    }
    mReorderable = reorderable;
    makeList(playerHooks());
    onDisplayedChanged();
    emit sortChanged();
}

QString SongListModel::search() const {
    return text(mList->search());
}

void SongListModel::setSearch(const QString& search) {
    mList->setSearch(search.toStdString());
}

QString SongListModel::countText() const {
    return text(mList->countText());
}

QString SongListModel::listToken() const {
    return text(mList->listToken());
}

QString SongListModel::dragId() const {
    return mList->drag().dragId ? text(*mList->drag().dragId) : QString();
}

int SongListModel::dropIndex() const {
    // -1 stands for no drop position, as 0 is a real one.
    return mList->drag().dropIndex.value_or(-1);
}

void SongListModel::setTracks(std::vector<Track> tracks) {
    mList->setTracks(std::move(tracks));
}

// Only UnsavedRole is announced, so views need not read the other roles again. Handing in an equal
// set emits nothing.
void SongListModel::setUnsavedIds(std::unordered_set<std::string> ids) {
    if (ids == mUnsaved) {
        return;
    }
    mUnsaved = std::move(ids);
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1), {UnsavedRole});
    }
}

void SongListModel::reloadTracks() {
    // A playlist page hands its own read in; only the songs screen follows the library.
    if (mSource == QLatin1String("songs") && mLibrary) {
        mList->setTracks(mLibrary->sharedTracks());
    }
}

namespace {

// Compares ids by position, so the same songs in another order differ, while a changed title or
// artist does not count.
bool sameIds(const DisplayedTracks& a, const DisplayedTracks& b) {
    if (a.size() != b.size()) {
        return false;
    }
    auto other = b.begin();
    for (const Track& track : a) {
        if (track.id != other->id) {
            return false;
        }
        ++other;
    }
    return true;
}

// Past this many runs of rows coming and going, the views start over more cheaply than they
// follow each run.
constexpr size_t kMostRuns = 512;

} // namespace

// Moves the rows from the list the views know to the controller's current one. Equal ids redraw in
// place, a fill, a clearing or a very scattered change resets the model, and anything else goes
// out as removals, then insertions, then a reorder. Every path ends with mRows pointing into the
// new mShown and with the playing row looked up again.
void SongListModel::onDisplayedChanged() {
    const DisplayedTracks& shown = mList->displayed();
    const auto selectedFlags = [&] {
        std::vector<bool> flags;
        flags.reserve(shown.size());
        for (const Track& track : shown) {
            flags.push_back(mList->selection().contains(track.id));
        }
        return flags;
    };
    // Has to run after each assignment to mShown, because the pointers in mRows still lead to the
    // previous list's tracks.
    const auto pointAtShown = [&] {
        mRows.clear();
        mRows.reserve(mShown.size());
        for (size_t row = 0; row < mShown.size(); ++row) {
            mRows.push_back(&mShown[row]);
        }
    };
    // The second test makes sure that mRows has caught up with mShown too, not only that the ids
    // agree.
    if (sameIds(shown, mShown) && mRows.size() == shown.size()) {
        mShown = shown;
        pointAtShown();
        if (!shown.empty()) {
            // Same order, maybe new values (a tag edit): the rows redraw in place.
            emit dataChanged(index(0), index(rowCount() - 1));
        }
        updatePlayingRow();
        emit displayedChanged();
        return;
    }
    // Views of the ids, not copies: they stay good because `previous` below keeps the old tracks
    // and the controller keeps the new ones.
    std::vector<std::string_view> before;
    before.reserve(mRows.size());
    for (const Track* track : mRows) {
        before.push_back(track->id);
    }
    std::vector<std::string_view> after;
    after.reserve(shown.size());
    for (const Track& track : shown) {
        after.push_back(track.id);
    }
    const RowChanges changes = rowChanges(before, after);
    // Keeps the rows the views still see alive while they move to the new list's.
    const DisplayedTracks previous = std::move(mShown);
    mShown = shown;
    // A list filled from nothing, or emptied, has no place to keep.
    if (before.empty() || after.empty() ||
        changes.removed.size() + changes.inserted.size() > kMostRuns) {
        // The rows and flags are swapped between begin and end, as Qt requires, and views drop
        // their indexes and selection of the old rows.
        beginResetModel();
        pointAtShown();
        mShownSelected = selectedFlags();
        endResetModel();
    } else {
        // A row at a time, so the view keeps its scroll and the rows in sight stay put.
        for (const auto& [first, last] : changes.removed) {
            // The range includes its last row, hence the + 1 for erase: a run 3 to 5 erases [3,
            // 6), three rows. Its numbers are used as they come, so they have to fit mRows as the
            // earlier runs left it.
            beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
            const auto from = static_cast<std::ptrdiff_t>(first);
            const auto to = static_cast<std::ptrdiff_t>(last + 1);
            mRows.erase(mRows.begin() + from, mRows.begin() + to);
            mShownSelected.erase(mShownSelected.begin() + from, mShownSelected.begin() + to);
            endRemoveRows();
        }
        for (const auto& [first, last] : changes.inserted) {
            beginInsertRows({}, static_cast<int>(first), static_cast<int>(last));
            // The same number is the place in mRows and the row in mShown, so runs are counted in
            // the new list. A run 2 to 4 puts its three songs at 2, 3 and 4, which requires that
            // the rows before them are already there.
            for (size_t row = first; row <= last; ++row) {
                const auto at = static_cast<std::ptrdiff_t>(row);
                mRows.insert(mRows.begin() + at, &mShown[row]);
                // A placeholder that keeps the flags as long as mRows; the real values are set
                // once all the runs are in.
                mShownSelected.insert(mShownSelected.begin() + at, false);
            }
            endInsertRows();
        }
        // The removals and insertions have left the right songs, though not yet in the right
        // order. The order is changed as a layout change, which lets persistent indexes follow
        // their songs.
        if (changes.reordered) {
            emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            const QModelIndexList persistent = persistentIndexList();
            QModelIndexList moved;
            // Finds where each persistent index goes by its song's id. mRows must still be in the
            // old order here, so this comes before pointAtShown. With the order a, b, c becoming
            // c, a, b, an index on row 0 moves to row 1. An id that is not found gives an invalid
            // index.
            for (const QModelIndex& old : persistent) {
                const std::string_view id = old.row() < static_cast<int>(mRows.size())
                                                ? std::string_view(mRows[old.row()]->id)
                                                : std::string_view();
                const auto found = std::find(after.begin(), after.end(), id);
                moved.push_back(found == after.end()
                                    ? QModelIndex()
                                    : index(static_cast<int>(found - after.begin())));
            }
            pointAtShown();
            changePersistentIndexList(persistent, moved);
            emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        }
        // Every row now reads the new list's song, whose values may be new too.
        pointAtShown();
        // Taken anew for the whole list, since inserted rows carry placeholders and a reorder
        // moves the rows without their flags.
        mShownSelected = selectedFlags();
        if (!mRows.empty()) {
            emit dataChanged(index(0), index(rowCount() - 1));
        }
    }
    updatePlayingRow();
    emit displayedChanged();
}

// Compares each row with the flag last shown and announces only those that differ: going from rows
// 1 and 2 selected to 2 and 3 redraws rows 1 and 3. It relies on mShownSelected having an entry
// for each row.
void SongListModel::onSelectionChanged() {
    size_t row = 0;
    for (const Track* shownTrack : mRows) {
        const Track& track = *shownTrack;
        const bool selected = mList->selection().contains(track.id);
        if (selected != mShownSelected[row]) {
            mShownSelected[row] = selected;
            const QModelIndex changed = index(static_cast<int>(row));
            emit dataChanged(changed, changed, {SelectedRole});
        }
        ++row;
    }
}

// The row is -1 when nothing plays or the song is not among those shown. It can change without a
// new song, as after a search or a sort, so onDisplayedChanged calls this too.
void SongListModel::updatePlayingRow() {
    const std::optional<int> row = mCurrent ? mList->rowOf(mCurrent->id) : std::nullopt;
    const int value = row.value_or(-1);
    if (value != mPlayingRow) {
        mPlayingRow = value;
        emit playingRowChanged();
    }
}

// Takes tracks as maps. A missing key gives an empty text or a duration of 0 instead of dropping
// the track, so the input's positions are kept.
void SongListModel::setTrackMaps(const QVariantList& tracks) {
    std::vector<Track> list;
    list.reserve(static_cast<size_t>(tracks.size()));
    for (const QVariant& entry : tracks) {
        const QVariantMap map = entry.toMap();
        Track track{};
        track.id = map.value(QStringLiteral("id")).toString().toStdString();
        track.title = map.value(QStringLiteral("title")).toString().toStdString();
        track.artistName = map.value(QStringLiteral("artist")).toString().toStdString();
        track.albumName = map.value(QStringLiteral("album")).toString().toStdString();
        track.durationMs = map.value(QStringLiteral("durationMs")).toLongLong();
        const QString art = map.value(QStringLiteral("artPath")).toString();
        // An empty path leaves albumArtPath unset, so that no art and an empty path are the same
        // to the code that reads the track.
        if (!art.isEmpty()) {
            track.albumArtPath = art.toStdString();
        }
        list.push_back(std::move(track));
    }
    mList->setTracks(std::move(list));
}

// Builds the menu from the controller's current list, page and selection. A row out of range gives
// no entries.
std::vector<NeonMenuEntry> SongListModel::menuFor(int row) {
    const auto& shown = mList->displayed();
    if (row < 0 || static_cast<size_t>(row) >= shown.size()) {
        return {};
    }
    // The handlers can outlive the model, so they hold it weakly and do nothing once it is gone.
    QPointer<SongListModel> self(this);
    SongMenuActions actions = libraryMenuActions({this, mLibrary, mEdits, mNavigator});
    // The window answers these through its request models.
    const auto window = [self]() -> WindowContext* {
        return self ? self->mNavigator.data() : nullptr;
    };
    actions.share = [window](const Track& track) {
        if (WindowContext* context = window()) {
            context->shareLink()->shareTrack(QString::fromStdString(track.id));
        }
    };
    actions.getInfo = [window](const Track& track) {
        if (WindowContext* context = window()) {
            context->requestTrackInfo(QString::fromStdString(track.id));
        }
    };
    actions.removeFromLibrary = [window](const Track& track) {
        if (WindowContext* context = window()) {
            context->removal()->requestSong(QString::fromStdString(track.id),
                                            QString::fromStdString(track.title));
        }
    };
    // The ids are read when the entry is chosen, not when the menu is built. A window that is not
    // null also proves that `self` is alive, since the lookup goes through it.
    actions.editSelected = [self, window] {
        WindowContext* context = window();
        if (context == nullptr) {
            return;
        }
        QStringList ids;
        for (const Track& track : self->mList->selectedTracks()) {
            ids.append(QString::fromStdString(track.id));
        }
        context->requestTracksEdit(ids);
    };
    actions.toggleSelection = [self](const Track& track) {
        if (self) {
            self->mList->toggleSelection(track.id);
        }
    };
    const SongMenuPage page = mSource == QLatin1String("songs")
                                  ? SongMenuPage::songs()
                                  : SongMenuPage::playlist(mSource.toStdString());
    return songMenuEntries(shown[static_cast<size_t>(row)], page, mList->selection(), actions);
}

// Passes on a function that builds the entries rather than the entries, so they reflect the list
// at the time it is called. The row is kept as a number, not as a song id.
void SongListModel::openMenu(int row, QQuickItem* source, QPointF position, bool byKeys) {
    NeonContextMenuModel::presentFrom(
        source, position, [this, row] { return menuFor(row); },
        byKeys ? NeonContextMenuModel::OpenedBy::Keys : NeonContextMenuModel::OpenedBy::Pointer);
}

QStringList SongListModel::menuTitles(int row) {
    return vorrata::menuTitles(menuFor(row));
}

void SongListModel::tapSortHeader(int column) {
    // Checked before the cast, as the column arrives as a plain number; Duration is taken as the
    // highest value of SongSort.
    if (column < 0 || column > static_cast<int>(SongSort::Duration)) {
        return;
    }
    mList->tapSortHeader(static_cast<SongSort>(column));
}

void SongListModel::click(int kind, int row) {
    mList->clickRow(kind, row);
}

bool SongListModel::pressKey(int key, int modifiers, int pageRows) {
    return mList->pressKey(key, modifiers, pageRows);
}

void SongListModel::playFirst() {
    mList->playFirst();
}

void SongListModel::artClick(int row) {
    mList->handleArtClick(row);
}

void SongListModel::shuffleAll() {
    mList->shuffleAll();
}

void SongListModel::setSearchExpanded(bool expanded) {
    if (expanded == mSearchExpanded) {
        return;
    }
    mSearchExpanded = expanded;
    emit searchExpandedChanged();
}

// Goes to the top even when the search is already open, where setSearchExpanded returns early.
void SongListModel::find() {
    setSearchExpanded(true);
    mList->scrollToTop();
}

// The search is cleared before the field closes, so closing it does not leave the list filtered.
void SongListModel::closeSearch() {
    setSearch(QString());
    setSearchExpanded(false);
}

// The controller has no drag signal, so each drag method here emits dragChanged itself after the
// call, whether or not the state changed; dragId and dropIndex are read from the controller.
void SongListModel::beginDrag(const QString& songId) {
    mList->beginDrag(songId.toStdString());
    emit dragChanged();
}

void SongListModel::enterDrop(int index) {
    mList->enterDrop(index);
    emit dragChanged();
}

void SongListModel::offerDrop(int area, int index) {
    mList->offerDrop(area, index);
    emit dragChanged();
}

void SongListModel::exitDrop(int area) {
    mList->exitDrop(area);
    emit dragChanged();
}

void SongListModel::endDrag() {
    mList->endDrag();
    emit dragChanged();
}

// The parameter hides the helper of the same name in this method and in drop.
bool SongListModel::acceptsDrop(const QString& text) const {
    return mList->acceptsDrop(text.toStdString());
}

bool SongListModel::drop(int index, const QString& text) {
    // The answer is kept so that dragChanged can go out before returning, after a refused drop as
    // well.
    const bool taken = mList->commitDrop(index, text.toStdString());
    emit dragChanged();
    return taken;
}

int SongListModel::rowDropIndex(int row, double y, double height, double gapAbove) {
    return songRowDropIndex(row, y, height, gapAbove);
}

void SongListModel::recordScroll(double offset, double maxOffset, double viewportHeight) {
    mList->recordScroll(offset, maxOffset, viewportHeight);
}

// The title's width comes first and the album's second; the caller tells them apart by position
// alone.
QVariantList SongListModel::columnWidths(double width) {
    const SongColumns columns = songColumns(width);
    return {columns.title, columns.album};
}

double SongListModel::searchWidth(double rowWidth, double titleWidth) {
    return openSearchWidth(rowWidth, titleWidth);
}

LibraryEditChain* SongListModel::edits() const {
    return mEdits.data();
}

// Menus already built keep the chain they were given; the new one applies from the next call of
// menuFor.
void SongListModel::setEdits(LibraryEditChain* edits) {
    if (edits == mEdits) {
        return;
    }
    mEdits = edits;
    emit editsChanged();
}

} // namespace vorrata
