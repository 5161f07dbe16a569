/*
 * Drives selection, anchor and current song for rows that a derived class supplies through its
 * overrides. Clicks and keys take one path: copy the state, let RowClick or RowKeys work on the
 * copies against a snapshot of the shown ids, store the current song, then adopt the result. A
 * click plays before its selection is adopted, a key afterwards. The flag raised around a play
 * lets the derived class tell its own play from a change that came from elsewhere.
 */
#include "ui/browse/RowListController.h"

#include "ui/kit/RowKeyPress.h"

#include <utility>

namespace vorrata {

RowListController::RowListController(QObject* parent) : QObject(parent) {}

std::vector<std::string> RowListController::shownIds() const {
    std::vector<std::string> ids;
    ids.reserve(shownCount());
    for (size_t row = 0; row < shownCount(); ++row) {
        ids.push_back(shownId(row));
    }
    return ids;
}

void RowListController::handleRowClick(RowClick::Kind kind, int index) {
    const std::vector<std::string> ids = shownIds();
    // Working on copies leaves the stored state untouched until adopt, which can then compare old
    // with new.
    RowSelection selection = mSelection;
    std::optional<int> anchor = mAnchor;
    const bool playing = RowClick::apply(index, ids, selection, anchor, kind);
    // An index outside the shown rows leaves the current song as it was.
    if (index >= 0 && static_cast<size_t>(index) < ids.size()) {
        setCurrentId(ids[static_cast<size_t>(index)]);
    }
    if (playing) {
        play(index);
    }
    adopt(std::move(selection), anchor);
}

void RowListController::clickRow(int kind, int index) {
    // The view sends a plain number, so it is checked before the cast; -1 or 4 does nothing.
    if (kind < 0 || kind > static_cast<int>(RowClick::Kind::Shift)) {
        return;
    }
    handleRowClick(static_cast<RowClick::Kind>(kind), index);
}

RowKeys::Outcome RowListController::handleKey(RowKeys::Key key, bool shift, int pageRows) {
    const std::vector<std::string> ids = shownIds();
    RowSelection selection = mSelection;
    std::optional<int> anchor = mAnchor;
    std::optional<int> current;
    if (const int row = currentRow(); row >= 0) {
        current = row;
    }
    const RowKeys::Outcome outcome =
        RowKeys::apply(key, shift, pageRows, ids, {selection, anchor, current});
    if (current) {
        // The row becomes an id through the same snapshot the move was worked out on.
        setCurrentId(ids[static_cast<size_t>(*current)]);
    }
    adopt(std::move(selection), anchor);
    if (outcome == RowKeys::Outcome::Play && current) {
        // As a double click on the row plays, selection aside: the row stays selected.
        play(*current);
    }
    return outcome;
}

bool RowListController::pressKey(int key, int modifiers, int pageRows) {
    const std::optional<RowKeys::Key> listKey = rowKeyOf(key, modifiers);
    if (!listKey) {
        return false;
    }
    // The current row is looked up after the key was handled, so the menu is asked for on the row
    // that is current by then.
    if (handleKey(*listKey, shiftHeld(modifiers), pageRows) == RowKeys::Outcome::OpenMenu) {
        emit menuRequested(currentRow());
    }
    return true;
}

int RowListController::currentRow() const {
    // Searched anew on each call. A song that is not shown gives -1 but its id is kept, so the row
    // comes back when the song is shown again.
    return mCurrentId.empty() ? -1 : rowOf(mCurrentId).value_or(-1);
}

std::optional<int> RowListController::rowOf(std::string_view id) const {
    for (size_t row = 0; row < shownCount(); ++row) {
        if (shownId(row) == id) {
            return static_cast<int>(row);
        }
    }
    return std::nullopt;
}

void RowListController::setCurrentId(std::string id) {
    if (id != mCurrentId) {
        mCurrentId = std::move(id);
        emit currentRowChanged();
    }
}

void RowListController::toggleSelection(const std::string& songId) {
    if (!mSelection.erase(songId)) {
        mSelection.insert(songId);
    }
    emit selectionChanged();
}

void RowListController::clearSelection() {
    // An anchor can outlive the selection, since toggleSelection leaves it alone, so both must be
    // gone before this counts as nothing to do.
    if (mSelection.empty() && !mAnchor) {
        return;
    }
    mSelection.clear();
    mAnchor.reset();
    emit selectionChanged();
}

std::vector<Track> RowListController::selectedTracks() const {
    std::vector<Track> selected;
    RowSelection taken;
    for (const Track& track : selectionOrder()) {
        // The insert succeeds once per id, which drops the repeats of a song listed twice.
        if (mSelection.contains(track.id) && taken.insert(track.id)) {
            selected.push_back(track);
        }
    }
    return selected;
}

bool RowListController::takeProgrammaticPlay() noexcept {
    // Reading and clearing in one step means one play is claimed at most once.
    return std::exchange(mProgrammaticPlay, false);
}

void RowListController::play(int row) {
    // Set before the play, which may report the new playing song at once.
    mProgrammaticPlay = true;
    if (!playFrom(row)) {
        // Nothing started, so the flag must not linger and mark a later song change as this list's
        // play.
        mProgrammaticPlay = false;
    }
}

void RowListController::adopt(RowSelection selection, std::optional<int> anchor) {
    // Selection and anchor share one signal, sent once even when both differ.
    if (!(selection == mSelection) || anchor != mAnchor) {
        mSelection = std::move(selection);
        mAnchor = anchor;
        emit selectionChanged();
    }
}

} // namespace vorrata
