#pragma once

#include "library/Track.h"
#include "ui/kit/RowClick.h"
#include "ui/kit/RowKeys.h"
#include "ui/kit/RowSelection.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * What every list of song rows does with its rows as shown (the songs screen, a playlist's,
 * an album's and an artist's page): the selection and its anchor, the current row the keys
 * move from, clicks and keys driving them, and the play a double click or Return starts from a
 * row. The current row is held by its song, so it follows the song into a new order. The list
 * above it says what is shown and plays. Main thread only.
 */
class RowListController : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    /** The row the keys move from (the last clicked or moved to), while its song is shown; -1
     *  for none. */
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentRowChanged FINAL)

public:
    explicit RowListController(QObject* parent = nullptr);

    void handleRowClick(RowClick::Kind kind, int index);
    /** A row's click as the view classifies it (0 single, 1 double, 2 command, 3 shift). */
    Q_INVOKABLE void clickRow(int kind, int index);
    /**
     * A key of the list (RowKeys): moves the current row and the selection, or plays from the
     * current row; the menu key is the caller's to answer.
     */
    RowKeys::Outcome handleKey(RowKeys::Key key, bool shift, int pageRows);
    /**
     * A key pressed on the list, `pageRows` rows showing: true when it is one of the list's
     * keys, which then goes no further; the menu key asks for the current row's menu through
     * menuRequested.
     */
    Q_INVOKABLE bool pressKey(int key, int modifiers, int pageRows);
    [[nodiscard]] int currentRow() const;
    /** The first shown row of the song `id`; none when it is not shown. */
    [[nodiscard]] std::optional<int> rowOf(std::string_view id) const;

    /** The menu's Select/Deselect: the anchor stays. */
    void toggleSelection(const std::string& songId);
    /** The selection and its anchor go; the current row stays. */
    void clearSelection();
    /** The selected songs in the list's selection order (selectionOrder), each once. */
    [[nodiscard]] std::vector<Track> selectedTracks() const;
    [[nodiscard]] const RowSelection& selection() const noexcept { return mSelection; }
    [[nodiscard]] std::optional<int> selectionAnchor() const noexcept { return mAnchor; }
    [[nodiscard]] bool isProgrammaticPlay() const noexcept { return mProgrammaticPlay; }

signals:
    void selectionChanged();
    /** The current row moved, or its song now shows on another row. */
    void currentRowChanged();
    /** The menu key: the view opens the row's menu where the row is drawn. */
    void menuRequested(int row);

protected:
    [[nodiscard]] virtual size_t shownCount() const = 0;
    [[nodiscard]] virtual const std::string& shownId(size_t row) const = 0;
    /** The songs the bulk edit lists, in its order. */
    [[nodiscard]] virtual const std::vector<Track>& selectionOrder() const = 0;
    /** Plays the rows as shown from `row`; false when nothing can play. */
    virtual bool playFrom(int row) = 0;

    [[nodiscard]] std::vector<std::string> shownIds() const;
    [[nodiscard]] const std::string& currentId() const noexcept { return mCurrentId; }
    /** Puts the current row on the song `id` (empty: none). */
    void setCurrentId(std::string id);
    /** Whether the coming change of the playing song is this list's own play; clears it. */
    bool takeProgrammaticPlay() noexcept;

private:
    void play(int row);
    void adopt(RowSelection selection, std::optional<int> anchor);

    RowSelection mSelection;
    std::optional<int> mAnchor;
    std::string mCurrentId; // the current row's song: it keeps its song across a new order
    bool mProgrammaticPlay = false;
};

} // namespace vorrata
