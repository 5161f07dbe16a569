/*
 * Serves lyric lines as list rows whose "active" and "past" roles are worked out from one stored
 * index. setLines replaces the rows and clears that index; setActive moves it and reports the span
 * of rows it affects.
 */
#include "ui/nowplaying/LyricLinesModel.h"

#include <algorithm>

namespace vorrata {

LyricLinesModel::LyricLinesModel(QObject* parent) : QAbstractListModel(parent) {}

void LyricLinesModel::setLines(std::vector<LyricLine> lines) {
    beginResetModel();
    mLines = std::move(lines);
    // Cleared inside the reset, so an index into the old lines is not applied to the new ones.
    mActive.reset();
    endResetModel();
}

void LyricLinesModel::setActive(std::optional<size_t> active) {
    if (active == mActive) {
        return;
    }
    const std::optional<size_t> old = mActive;
    mActive = active;
    // The index is kept even without rows, but there is no valid row to report.
    if (mLines.empty()) {
        return;
    }
    // Rows before the lower index keep "past", rows after the higher keep "upcoming"; with no
    // current line on one side, every row up to the other changes.
    const size_t first = old && active ? std::min(*old, *active) : 0;
    // Moving from 2 to 5 reports rows 2 to 5, and from none to 3 reports 0 to 3. With ten lines, a
    // move from 4 to 12 is cut to end at row 9.
    const size_t last = std::min(std::max(old.value_or(0), active.value_or(0)), mLines.size() - 1);
    static const QList<int> kRoles{IsActiveRole, IsPastRole};
    emit dataChanged(index(static_cast<int>(first)), index(static_cast<int>(last)), kRoles);
}

int LyricLinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(mLines.size());
}

QVariant LyricLinesModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    const auto row = static_cast<size_t>(index.row());
    const LyricLine& line = mLines[row];
    switch (role) {
    case TextRole:
        return QString::fromStdString(line.text);
    case IsBreakRole:
        return line.text.empty();
    case IsActiveRole:
        return mActive == row;
    case IsPastRole:
        // With row 4 active, rows 0 to 3 are past; with no active line, none are.
        return mActive && row < *mActive;
    case TimeRole:
        return line.time;
    default:
        return {};
    }
}

QHash<int, QByteArray> LyricLinesModel::roleNames() const {
    return {{TextRole, "text"},
            {IsBreakRole, "isBreak"},
            {IsActiveRole, "isActive"},
            {IsPastRole, "isPast"},
            {TimeRole, "time"}};
}

} // namespace vorrata
