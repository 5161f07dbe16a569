#pragma once

#include "lyrics_text/LyricLine.h"

#include <QAbstractListModel>

#include <optional>
#include <vector>

namespace vorrata {

/**
 * The rows of a timed lyrics list: each line's text (an empty one is a break mark), and
 * whether it is the current line or already sung. Moving the current line updates only the
 * rows between the old and the new one. Main thread only.
 */
class LyricLinesModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { TextRole = Qt::UserRole + 1, IsBreakRole, IsActiveRole, IsPastRole, TimeRole };

    explicit LyricLinesModel(QObject* parent = nullptr);

    /** Replaces the lines (a reset) and clears the current line. */
    void setLines(std::vector<LyricLine> lines);
    [[nodiscard]] const std::vector<LyricLine>& lines() const noexcept { return mLines; }
    /** Moves the current line; rows whose state changed get one dataChanged. */
    void setActive(std::optional<size_t> active);
    [[nodiscard]] std::optional<size_t> active() const noexcept { return mActive; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<LyricLine> mLines;
    std::optional<size_t> mActive;
};

} // namespace vorrata
