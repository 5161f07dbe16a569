#pragma once

#include "lyrics_text/LyricLine.h"
#include "ui/library/LibraryModel.h"
#include "ui/nowplaying/LyricsModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace vorrata {

/**
 * The lyrics pane of one song: loads what the library stores for it and says how the view
 * shows it. It loads when it comes on screen and when the song id changes, and again when
 * the lyrics job resolves this song, when the user changes this song's lyrics, when the job
 * starts or stops, and when the find-lyrics setting switches; the values present when it
 * comes on screen fire nothing. Without settings, lookup is off and the job idle.
 * Main thread only.
 */
class LyricsPaneController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString songId READ songId WRITE setSongId NOTIFY songIdChanged FINAL)
    Q_PROPERTY(bool lookupOn READ lookupOn WRITE setLookupOn NOTIFY lookupOnChanged FINAL)
    Q_PROPERTY(bool jobRunning READ jobRunning WRITE setJobRunning NOTIFY jobRunningChanged FINAL)
    Q_PROPERTY(QString resolvedSongId READ resolvedSongId WRITE setResolvedSongId NOTIFY
                   resolvedSongIdChanged FINAL)
    Q_PROPERTY(QVariantMap lyricsChange READ lyricsChange WRITE setLyricsChange NOTIFY
                   lyricsChangeChanged FINAL)
    Q_PROPERTY(LibraryModel* library READ library WRITE setLibrary NOTIFY libraryChanged FINAL)
    Q_PROPERTY(QString kind READ kind NOTIFY displayChanged FINAL)
    Q_PROPERTY(QString message READ message NOTIFY displayChanged FINAL)
    Q_PROPERTY(QString plainText READ plainText NOTIFY displayChanged FINAL)

public:
    explicit LyricsPaneController(QObject* parent = nullptr);
    /** A pane whose loads read through `read` (tests hold reads with it). */
    explicit LyricsPaneController(LyricsModel::Read read, QObject* parent = nullptr);
    ~LyricsPaneController() override;

    [[nodiscard]] QString songId() const { return mSongId; }
    void setSongId(const QString& songId);
    [[nodiscard]] bool lookupOn() const noexcept { return mLookupOn; }
    void setLookupOn(bool on);
    [[nodiscard]] bool jobRunning() const noexcept { return mJobRunning; }
    void setJobRunning(bool running);
    [[nodiscard]] QString resolvedSongId() const { return mResolvedSongId; }
    void setResolvedSongId(const QString& songId);
    /** The library's lyrics change: {"songId": text, "count": number}. */
    [[nodiscard]] QVariantMap lyricsChange() const { return mLyricsChange; }
    void setLyricsChange(const QVariantMap& change);
    /** The library whose owner the loads read through; none reads nothing. */
    [[nodiscard]] LibraryModel* library() const { return mLibrary.data(); }
    void setLibrary(LibraryModel* library);

    /** "" before the first load, else "timed", "plain", "instrumental", "none", "looking" or
     * "notYet". */
    [[nodiscard]] QString kind() const;
    /** The one sentence of a display without lines or text; empty otherwise. */
    [[nodiscard]] QString message() const;
    [[nodiscard]] QString plainText() const;
    /** The lines of a timed display; empty otherwise. */
    [[nodiscard]] const std::vector<LyricLine>& timedLines() const;

    [[nodiscard]] LyricsModel& model() noexcept { return *mModel; }

    /** Loads the song's lyrics with the current flags. */
    Q_INVOKABLE void reload();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void songIdChanged();
    void lookupOnChanged();
    void jobRunningChanged();
    void resolvedSongIdChanged();
    void lyricsChangeChanged();
    void libraryChanged();
    void displayChanged();

private:
    [[nodiscard]] LyricsModel::Read defaultRead() const;

    std::unique_ptr<LyricsModel> mModel;
    bool mOwnRead = true;
    bool mStarted = false;
    QString mSongId;
    bool mLookupOn = false;
    bool mJobRunning = false;
    QString mResolvedSongId;
    QVariantMap mLyricsChange;
    QPointer<LibraryModel> mLibrary;
};

} // namespace vorrata
