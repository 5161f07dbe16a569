#pragma once

#include "ui/library/MetadataRunner.h"

#include "lyrics_text/LRCLIBRecord.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorrata {

class HttpTransport;

/**
 * The find-lyrics sheet: a free-text search of the lyrics service for one song, its
 * results as rows, and the one choice that stores a record as the song's lyrics.
 *
 * The last search started wins, whichever answer comes first; a search that fails or
 * times out answers with no records. A choice always completes its write, even when the
 * sheet closes meanwhile; `chosen` and `closeRequested` follow only while the model lives.
 * Main thread only.
 */
class FindLyricsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MetadataRunner* runner READ runner WRITE setRunner NOTIFY runnerChanged FINAL)
    Q_PROPERTY(QString songId MEMBER mSongId NOTIFY songChanged FINAL)
    Q_PROPERTY(QString songTitle MEMBER mSongTitle NOTIFY songChanged FINAL)
    Q_PROPERTY(QString songArtist MEMBER mSongArtist NOTIFY songChanged FINAL)
    Q_PROPERTY(QString lrclibBase MEMBER mBase NOTIFY baseChanged FINAL)
    /** How long a search waits without an answer; 0 or less keeps the built-in look-up timeout. */
    Q_PROPERTY(int timeoutMs READ timeoutMs WRITE setTimeoutMs NOTIFY baseChanged FINAL)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)
    Q_PROPERTY(bool searching READ searching NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool searched READ searched NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool choosing READ choosing NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool showsNoMatches READ showsNoMatches NOTIFY stateChanged FINAL)

public:
    enum Role {
        TrackNameRole = Qt::UserRole + 1,
        ArtistNameRole,
        AlbumNameRole,
        DurationTextRole,
        KindRole
    };

    explicit FindLyricsModel(QObject* parent = nullptr);
    ~FindLyricsModel() override;

    [[nodiscard]] MetadataRunner* runner() const;
    void setRunner(MetadataRunner* runner);
    /** Searches through `transport` instead of one of its own (tests). */
    void setTransport(std::shared_ptr<HttpTransport> transport);

    [[nodiscard]] int timeoutMs() const noexcept { return mTimeoutMs; }
    void setTimeoutMs(int timeoutMs);
    [[nodiscard]] QString query() const { return mQuery; }
    void setQuery(const QString& query);
    [[nodiscard]] bool searching() const noexcept { return mSearching; }
    [[nodiscard]] bool searched() const noexcept { return mSearched; }
    [[nodiscard]] bool choosing() const noexcept { return mChoosing; }
    /** "No matches." shows after an empty answer, and not while a search runs. */
    [[nodiscard]] bool showsNoMatches() const noexcept {
        return mSearched && !mSearching && mResults.empty();
    }
    [[nodiscard]] const std::vector<LRCLIBRecord>& results() const noexcept { return mResults; }

    /**
     * The sheet's opening: forgets the last opening's results and choice (one still being
     * stored completes, unheard), sets the query to "artist title" and searches it.
     */
    Q_INVOKABLE void open();
    /** Searches the trimmed query; a blank one does nothing. */
    Q_INVOKABLE void search();
    /** Stores the record of `row` as the song's lyrics; ignored while a choice runs. */
    Q_INVOKABLE void choose(int row);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    /** A search's answer: shown when `generation` is still the newest. */
    void applySearch(int64_t generation, std::vector<LRCLIBRecord> records);
    /** The end of the choice made in `opening`: tells the opener, then asks the sheet to
     *  close; a choice of an earlier opening is not heard. */
    void finishChoice(int64_t opening);

signals:
    void runnerChanged();
    void songChanged();
    void baseChanged();
    void queryChanged();
    void stateChanged();
    /** The chosen record is stored (or failed to be); the opener's callback. */
    void chosen();
    void closeRequested();

private:
    [[nodiscard]] std::shared_ptr<HttpTransport> transport();

    QPointer<MetadataRunner> mRunner;
    std::shared_ptr<HttpTransport> mTransport;
    QString mSongId;
    QString mSongTitle;
    QString mSongArtist;
    QString mBase;
    int mTimeoutMs;
    QString mQuery;
    std::vector<LRCLIBRecord> mResults;
    bool mSearching = false;
    bool mSearched = false;
    bool mChoosing = false;
    int64_t mGeneration = 0;
    int64_t mOpening = 0; // counts open(): a choice answers only the opening it was made in
};

} // namespace vorrata
