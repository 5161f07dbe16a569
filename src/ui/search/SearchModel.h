#pragma once

#include "library/PointerHoverGate.h"
#include "library/SearchData.h"
#include "library/SearchItem.h"
#include "ui/search/SearchRow.h"
#include "ui/search/SearchRowsModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/**
 * The state behind one search overlay: the query, the ranked hits of the top level, the
 * rows on screen, the keyboard selection and the drill-down stack of album, artist and
 * playlist pages. It reads nothing but the SearchData handed to setData(). Every query runs
 * at once on each keystroke; pages are lookups in the data's prepared groups.
 *
 * Notifications: an assignment of an equal value notifies nobody, except that
 * searchDataChanged fires on every setData() and a query change always notifies stack and
 * saved selections. GUI thread only.
 */
class SearchModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ queryText WRITE setQueryText NOTIFY queryChanged)
    Q_PROPERTY(int selection READ selectionForView NOTIFY selectionChanged)
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    Q_PROPERTY(QString backTitle READ backTitle NOTIFY stackChanged)
    Q_PROPERTY(int scrollTick READ scrollTickForView NOTIFY scrollTickChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowsChanged)
    Q_PROPERTY(vorrata::SearchRowsModel* rowsModel READ rowsModel CONSTANT)

public:
    /** Most hits the top level shows. */
    static constexpr int64_t kResultLimit = 250;

    using PointerSource = std::function<PointerHoverGate::Point()>;

    explicit SearchModel(QObject* parent = nullptr);
    ~SearchModel() override;

    [[nodiscard]] const std::string& query() const noexcept { return mQuery; }
    /** Sets the query; equal or not, closes every page, selects row 0 and searches. */
    void setQuery(std::string query);
    [[nodiscard]] QString queryText() const { return QString::fromStdString(mQuery); }
    void setQueryText(const QString& query) { setQuery(query.toStdString()); }

    [[nodiscard]] int64_t selection() const noexcept { return mSelection; }
    [[nodiscard]] const std::vector<SearchDest>& stack() const noexcept { return mStack; }
    [[nodiscard]] const std::vector<int64_t>& savedSelections() const noexcept {
        return mSavedSelections;
    }
    [[nodiscard]] int64_t scrollTick() const noexcept { return mScrollTick; }
    [[nodiscard]] const std::shared_ptr<const SearchData>& data() const noexcept { return mData; }
    [[nodiscard]] bool ready() const noexcept { return mReady; }
    [[nodiscard]] const std::vector<SearchResult>& results() const noexcept { return mResults; }
    [[nodiscard]] const std::vector<SearchRow>& rows() const noexcept { return mRows; }
    [[nodiscard]] const PointerHoverGate& hoverGate() const noexcept { return mHoverGate; }
    /** The selected row, or null while the selection lies outside the rows. */
    [[nodiscard]] const SearchRow* selectedRow() const noexcept;

    /** Installs a newly built snapshot and recomputes the level on screen (pages stay open). */
    void setData(std::shared_ptr<const SearchData> data);
    /** Keyboard move by `delta` rows, clamped without wrapping; nothing without rows. */
    Q_INVOKABLE void moveSelection(int delta);
    /**
     * The pointer is over row `index` (it entered or moved there); ignored while the pointer
     * rests where a key left it. Typing, the arrows and drilling in or out are key presses.
     */
    Q_INVOKABLE void hover(int index);
    /** Opens the page of `dest`, remembering the selection of the level left. */
    void push(SearchDest dest);
    /** Leaves the page on top; false at the top level. */
    Q_INVOKABLE bool pop();

    /** Where the pointer is, in global coordinates; QCursor::pos() unless set. */
    void setPointerSource(PointerSource source);
    /** The overlay reports the pointer it saw last (global), for platforms without a cursor query.
     */
    Q_INVOKABLE void notePointer(double x, double y);

    [[nodiscard]] SearchRowsModel* rowsModel() const noexcept { return mRowsModel; }
    [[nodiscard]] int rowCount() const noexcept { return static_cast<int>(mRows.size()); }
    [[nodiscard]] int depth() const noexcept { return static_cast<int>(mStack.size()); }
    [[nodiscard]] QString backTitle() const;
    [[nodiscard]] int selectionForView() const noexcept;
    [[nodiscard]] int scrollTickForView() const noexcept { return static_cast<int>(mScrollTick); }

    /** The rows of `dest`'s page, or of `results` at the top level (`dest` absent). */
    [[nodiscard]] static std::vector<SearchRow>
    buildRows(const SearchDest* dest, const std::vector<SearchResult>& results,
              const std::shared_ptr<const SearchData>& data);
    /** The row of one hit, or nullopt when its id is not in the data. */
    [[nodiscard]] static std::optional<SearchRow> rowForResult(const SearchResult& result,
                                                               const SearchData& data);

signals:
    void queryChanged();
    void selectionChanged();
    void stackChanged();
    void savedSelectionsChanged();
    void scrollTickChanged();
    void searchDataChanged();
    void readyChanged();
    void resultsChanged();
    void rowsChanged();

private:
    void queryDidChange();
    void recompute();
    void setSelection(int64_t selection);
    [[nodiscard]] PointerHoverGate::Point pointer() const;

    std::string mQuery;
    int64_t mSelection = 0;
    std::vector<SearchDest> mStack;
    std::vector<int64_t> mSavedSelections;
    int64_t mScrollTick = 0;
    std::shared_ptr<const SearchData> mData;
    bool mReady = false;
    std::vector<SearchResult> mResults;
    std::vector<SearchRow> mRows;
    PointerHoverGate mHoverGate;
    PointerSource mPointerSource;
    std::optional<PointerHoverGate::Point> mReportedPointer;
    SearchRowsModel* mRowsModel;
};

} // namespace vorrata
