#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace vorrata {

class SearchModel;

/**
 * The search model's rows for a ListView. Resets when the rows change and tells only the
 * two rows concerned when the selection moves. GUI thread.
 */
class SearchRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by SearchModel")

public:
    enum Role {
        RowIdRole = Qt::UserRole + 1,
        NameRole,
        SubtitleRole,
        ArtPathRole,
        ShapeRole,     // "square", "rounded", "circle"
        TypeLabelRole, // "SONG" … or empty
        KindRole,      // "song", "album", "artist", "playlist"
        ItemIdRole,    // the id of the song, album, artist or playlist
        AlbumStyleRole,
        TrackNumberRole,   // text: the number, or empty
        DurationRole,      // text, or empty
        SectionHeaderRole, // upper case, or empty
        SelectedRole,
        PlaylistRole, // the playlist as the cover view reads it; empty for other rows
    };

    explicit SearchRowsModel(const SearchModel& model, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    /** The rows were replaced. */
    void rowsReplaced();
    /** The selection moved from `previous` to the model's current one. */
    void selectionMoved(int64_t previous);

private:
    const SearchModel& mModel;
    int mCount = 0;
};

} // namespace vorrata
