/*
 * Presents a window of the player's queue, the places from mFirst up to but not including mEnd, as
 * list rows with a selection and a keyboard cursor. Queue, shuffle and current-index signals lead
 * to rebuild, which moves that window; clicks and keys go through the shared row helpers, then
 * keepCursor, and may end in playAt. Selection, anchor and cursor are stored as places in the
 * queue and become row numbers just for the length of a call: rowOf converts on the way in, adding
 * mFirst on the way out.
 */
#include "ui/nowplaying/UpNextModel.h"

#include "playback/Player.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/kit/Repoint.h"
#include "ui/kit/RowClick.h"
#include "ui/kit/RowKeyPress.h"
#include "ui/kit/RowKeys.h"
#include "ui/nowplaying/NowPlayingActions.h"
#include "ui/nowplaying/NowPlayingRules.h"

#include <QQuickItem>

namespace vorrata {

UpNextModel::UpNextModel(QObject* parent) : QAbstractListModel(parent) {}

Player* UpNextModel::player() const {
    return mPlayer.data();
}

void UpNextModel::setPlayer(Player* player) {
    if (!repoint(mPlayer, player, this)) {
        return;
    }
    if (mPlayer) {
        // A new or reordered queue puts other songs at the places the selection names.
        connect(mPlayer, &Player::queueChanged, this, [this] {
            forgetRows();
            rebuild();
        });
        // A move of the current index leaves the queue as it is, so the stored places still name
        // the same songs and are kept.
        connect(mPlayer, &Player::currentIndexChanged, this, &UpNextModel::rebuild);
        // A shuffle toggle reorders the queue; its own signal covers a reorder that keeps
        // every other field.
        connect(mPlayer, &Player::shuffleEnabledChanged, this, [this] {
            forgetRows();
            rebuild();
        });
    }
    // Forgetting comes first: with the cursor gone, rebuild sees -1 before and after, so
    // currentRowChanged goes out at most once.
    forgetRows();
    rebuild();
    emit playerChanged();
}

NowPlayingActions* UpNextModel::actions() const {
    return mActions.data();
}

void UpNextModel::setActions(NowPlayingActions* actions) {
    if (actions == mActions) {
        return;
    }
    mActions = actions;
    emit actionsChanged();
}

void UpNextModel::forgetRows() {
    mSelection.clear();
    mAnchor.reset();
    if (mCurrent) {
        mCurrent.reset();
        emit currentRowChanged();
    }
}

// Moves the window inside a model reset. The cursor's place stays, but its row shifts: with the
// cursor at place 7, a window starting at 5 shows it on row 2 and one starting at 6 on row 1,
// hence the comparison at the end. A place that has left the window reads as -1 and gets its row
// back if the window returns to it.
void UpNextModel::rebuild() {
    const int before = currentRow();
    beginResetModel();
    if (mPlayer) {
        const auto range =
            NowPlayingRules::upcomingRange(mPlayer->queue().size(), mPlayer->currentIndex());
        mFirst = range.first;
        mEnd = range.end;
    } else {
        mFirst = mEnd = 0;
    }
    endResetModel();
    if (currentRow() != before) {
        emit currentRowChanged();
    }
}

int UpNextModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(mEnd - mFirst);
}

QVariant UpNextModel::data(const QModelIndex& index, int role) const {
    if (!mPlayer || !checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    const size_t position = mFirst + static_cast<size_t>(index.row());
    // The window dates from the last rebuild while the queue is read live, so a queue that has
    // shrunk in between gives an empty value here.
    if (position >= mPlayer->queue().size()) {
        return {};
    }
    const Track& track = mPlayer->queue()[position];
    switch (role) {
    case NumberRole:
        return index.row() + 1;
    case TitleRole:
        return QString::fromStdString(track.title);
    case ArtistNameRole:
        return QString::fromStdString(track.artistName);
    case ArtPathRole:
        return track.albumArtPath ? QString::fromStdString(*track.albumArtPath) : QString();
    case SelectedRole:
        // The key must be the same text that rowIds makes, the place in the queue and not the row.
        return mSelection.contains(std::to_string(position));
    default:
        return {};
    }
}

QHash<int, QByteArray> UpNextModel::roleNames() const {
    return {{NumberRole, "number"},
            {TitleRole, "title"},
            {ArtistNameRole, "artistName"},
            {ArtPathRole, "artPath"},
            {SelectedRole, "selected"}};
}

std::vector<std::string> UpNextModel::rowIds() const {
    std::vector<std::string> ids;
    ids.reserve(mEnd - mFirst);
    for (size_t position = mFirst; position < mEnd; ++position) {
        ids.push_back(std::to_string(position));
    }
    return ids;
}

// Gives the row of a place in the queue, or nothing when there is no place or it lies outside the
// window. With a window of 5 to 24, place 7 is row 2, while 4 and 24 have no row.
std::optional<int> UpNextModel::rowOf(std::optional<int64_t> position) const {
    if (!position || *position < static_cast<int64_t>(mFirst) ||
        *position >= static_cast<int64_t>(mEnd)) {
        return std::nullopt;
    }
    return static_cast<int>(*position - static_cast<int64_t>(mFirst));
}

int UpNextModel::currentRow() const {
    return rowOf(mCurrent).value_or(-1);
}

// Takes rows of the present window, so it has to run before anything that moves mFirst. A missing
// row clears the stored place.
void UpNextModel::keepCursor(std::optional<int> anchor, std::optional<int> current) {
    const auto place = [this](std::optional<int> row) -> std::optional<int64_t> {
        if (!row) {
            return std::nullopt;
        }
        return static_cast<int64_t>(mFirst) + *row;
    };
    mAnchor = place(anchor);
    const std::optional<int64_t> now = place(current);
    if (now != mCurrent) {
        mCurrent = now;
        emit currentRowChanged();
    }
    // The helpers may have changed the selection on several rows, so the whole list is told to
    // read it again. An empty list has no first or last index to name.
    if (mEnd > mFirst) {
        emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
    }
}

void UpNextModel::clickRow(int kind, int row) {
    // The kind arrives from the view as a plain number and is range-checked before the cast to the
    // enum.
    if (kind < 0 || kind > static_cast<int>(RowClick::Kind::Shift) || row < 0 ||
        row >= rowCount()) {
        return;
    }
    const std::vector<std::string> ids = rowIds();
    std::optional<int> anchor = rowOf(mAnchor);
    const bool play =
        RowClick::apply(row, ids, mSelection, anchor, static_cast<RowClick::Kind>(kind));
    const int64_t position = static_cast<int64_t>(mFirst) + row;
    // Stored ahead of playAt, which can change the current index and so rebuild the rows.
    keepCursor(anchor, row);
    if (play && mPlayer) {
        mPlayer->playAt(position);
    }
}

bool UpNextModel::pressKey(int key, int modifiers, int pageRows) {
    const std::optional<RowKeys::Key> listKey = rowKeyOf(key, modifiers);
    if (!listKey) {
        return false;
    }
    const std::vector<std::string> ids = rowIds();
    std::optional<int> anchor = rowOf(mAnchor);
    std::optional<int> current = rowOf(mCurrent);
    const RowKeys::Outcome outcome = RowKeys::apply(*listKey, shiftHeld(modifiers), pageRows, ids,
                                                    {mSelection, anchor, current});
    // The helper worked on local rows; a move is the outcome that writes them back.
    if (outcome == RowKeys::Outcome::Moved) {
        keepCursor(anchor, current);
    } else if (outcome == RowKeys::Outcome::Play && current && mPlayer) {
        mPlayer->playAt(static_cast<int64_t>(mFirst) + *current);
    } else if (outcome == RowKeys::Outcome::OpenMenu && current) {
        emit menuRequested(*current);
    }
    // Reached by outcomes that do nothing too, such as Return with no current row: the key still
    // belongs to the list.
    return true;
}

std::vector<NeonMenuEntry> UpNextModel::menuFor(int row) {
    if (!mPlayer || !mActions || row < 0 || row >= rowCount()) {
        return {};
    }
    return mActions->menuEntriesFor(mPlayer->queue()[mFirst + static_cast<size_t>(row)]);
}

void UpNextModel::openMenu(int row, QQuickItem* source, QPointF position, bool byKeys) {
    // The entries come from a callback, so they are those of the song standing on that row at the
    // time of the call.
    NeonContextMenuModel::presentFrom(
        source, position, [this, row] { return menuFor(row); },
        byKeys ? NeonContextMenuModel::OpenedBy::Keys : NeonContextMenuModel::OpenedBy::Pointer);
}

} // namespace vorrata
