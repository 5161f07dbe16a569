/*
 * Feeds the search model's rows to a list view, reading them live and keeping only the row count
 * here. The search model has to replace its rows before calling rowsReplaced(), and move its
 * selection before calling selectionMoved(), because both read the new state back from it. In
 * between, data() answers from whatever the search model holds at that moment.
 */
#include "ui/search/SearchRowsModel.h"

#include "base/UnicodeText.h"
#include "ui/library/LibraryValues.h"
#include "ui/search/SearchModel.h"

#include <type_traits>

namespace vorrata {
namespace {

QString text(const std::optional<std::string>& value) {
    return value ? QString::fromStdString(*value) : QString();
}

} // namespace

SearchRowsModel::SearchRowsModel(const SearchModel& model, QObject* parent)
    : QAbstractListModel(parent), mModel(model) {}

// The count is the one taken at the last reset, not the live size, so it changes only inside a
// reset. Rows have no children, hence 0 for a valid parent.
int SearchRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : mCount;
}

QVariant SearchRowsModel::data(const QModelIndex& index, int role) const {
    const auto& rows = mModel.rows();
    // Checked against the live rows, not mCount, since the two can differ until rowsReplaced()
    // runs. If 8 rows have become 3, a request for row 5 gets an empty value instead of reading
    // past the end.
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= rows.size()) {
        return {};
    }
    const SearchRow& row = rows[static_cast<size_t>(index.row())];
    switch (role) {
    case RowIdRole:
        return QString::fromStdString(row.id);
    case Qt::DisplayRole:
    case NameRole:
        return QString::fromStdString(row.name);
    case SubtitleRole:
        return text(row.subtitle);
    case ArtPathRole:
        return text(row.artPath);
    case ShapeRole:
        switch (row.shape) {
        case SearchRow::Shape::Square:
            return QStringLiteral("square");
        case SearchRow::Shape::Rounded:
            return QStringLiteral("rounded");
        case SearchRow::Shape::Circle:
            return QStringLiteral("circle");
        }
        return {};
    case TypeLabelRole:
        return QString::fromStdString(row.typeLabel);
    case KindRole:
        return std::visit(
            [](const auto& kind) -> QString {
                using T = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<T, SearchRow::Song>) {
                    return QStringLiteral("song");
                } else if constexpr (std::is_same_v<T, Album>) {
                    return QStringLiteral("album");
                } else if constexpr (std::is_same_v<T, Artist>) {
                    return QStringLiteral("artist");
                } else {
                    return QStringLiteral("playlist");
                }
            },
            row.kind);
    case ItemIdRole:
        return std::visit(
            [](const auto& kind) -> QString {
                using T = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<T, SearchRow::Song>) {
                    // The id comes from the shared queue's entry at the song's index, so the queue
                    // must be set and the index must lie within it.
                    return QString::fromStdString(kind.track().id);
                } else {
                    return QString::fromStdString(kind.id);
                }
            },
            row.kind);
    case AlbumStyleRole:
        return row.albumStyle;
    case TrackNumberRole:
        return row.trackNumber ? QString::number(*row.trackNumber) : QString();
    case DurationRole:
        return text(row.duration);
    case SectionHeaderRole:
        return row.sectionHeaderAbove ? QString::fromStdString(toUpperCase(*row.sectionHeaderAbove))
                                      : QString();
    case SelectedRole:
        return mModel.selection() == index.row();
    case PlaylistRole:
        if (const auto* playlist = std::get_if<Playlist>(&row.kind)) {
            return QVariant::fromValue(PlaylistValue(*playlist));
        }
        // Other rows still answer with a PlaylistValue, so the role has one type for every valid
        // row.
        return QVariant::fromValue(PlaylistValue());
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchRowsModel::roleNames() const {
    return {
        {RowIdRole, "rowId"},
        {NameRole, "name"},
        {SubtitleRole, "subtitle"},
        {ArtPathRole, "artPath"},
        {ShapeRole, "shape"},
        {TypeLabelRole, "typeLabel"},
        {KindRole, "kind"},
        {ItemIdRole, "itemId"},
        {AlbumStyleRole, "albumStyle"},
        {TrackNumberRole, "trackNumber"},
        {DurationRole, "duration"},
        {SectionHeaderRole, "sectionHeader"},
        {SelectedRole, "selected"},
        {PlaylistRole, "playlist"},
    };
}

void SearchRowsModel::rowsReplaced() {
    beginResetModel();
    // Taken between begin and end, so the view finds the new count when the reset finishes.
    mCount = static_cast<int>(mModel.rows().size());
    endResetModel();
}

// Both rows are announced because SelectedRole is computed, not stored. Going from 2 to 5 in 8
// rows refreshes rows 2 and 5; going from -1 to 0 refreshes row 0 alone, as positions outside the
// list are skipped.
void SearchRowsModel::selectionMoved(int64_t previous) {
    for (int64_t row : {previous, mModel.selection()}) {
        if (row >= 0 && row < mCount) {
            const QModelIndex at = index(static_cast<int>(row));
            emit dataChanged(at, at, {SelectedRole});
        }
    }
}

} // namespace vorrata
