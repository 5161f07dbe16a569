#pragma once

#include "ui/library/MetadataRunner.h"

#include "database/MetadataEdit.h"
#include "database/StoredLyrics.h"
#include "library/Track.h"
#include "ui/editing/ArtWellModel.h"
#include "ui/shell/OpenSheets.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace vorrata {

/**
 * The "Get Info" sheet of one song: the form opens on the song's values and takes the stored
 * row once read; the lyrics status and its buttons follow the database. Every lyrics read
 * takes a generation and only the newest one started may show, so two quick lyrics actions
 * never end on a state the database no longer holds. Saves and lyrics actions always complete;
 * their results reach the model only while it exists. A save that did not store the edit
 * leaves the sheet open on the typed form. Handed the window's sheets, it is one of them
 * while it lives, so a quit asks about what was typed. Main thread only.
 */
class TrackInfoDialogModel : public QObject, public SheetForm {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MetadataRunner* runner READ runner WRITE setRunner NOTIFY runnerChanged FINAL)
    Q_PROPERTY(vorrata::OpenSheets* sheets READ sheets WRITE setSheets NOTIFY sheetsChanged FINAL)
    /** The song to edit, looked up in the library's songs; set it before load(). */
    Q_PROPERTY(QString songId READ songId WRITE setSongId NOTIFY trackChanged FINAL)
    /** The song's title as the sheet opened on it. */
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY trackChanged FINAL)
    Q_PROPERTY(QString title MEMBER mTitle NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString artist MEMBER mArtist NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString album MEMBER mAlbum NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString albumArtist MEMBER mAlbumArtist NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString composer MEMBER mComposer NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString genre MEMBER mGenre NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString year MEMBER mYear NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString trackNumber MEMBER mTrackNumber NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString discNumber MEMBER mDiscNumber NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString lyrics MEMBER mLyrics NOTIFY fieldsChanged FINAL)
    /** Under each number field: why its text cannot be saved; empty while it can. */
    Q_PROPERTY(QString yearHint READ yearHint NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString trackNumberHint READ trackNumberHint NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString discNumberHint READ discNumberHint NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged FINAL)
    /** A number field holds text that is no number, so Save is refused. */
    Q_PROPERTY(bool refused READ refused NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY stateChanged FINAL)
    /** Why the last save did not store the edit; empty before and after a stored one. */
    Q_PROPERTY(QString failureText READ failureText NOTIFY stateChanged FINAL)
    /** A single space until the lyrics state was read, then the status line. */
    Q_PROPERTY(QString lyricsLine READ lyricsLine NOTIFY lyricsStateChanged FINAL)
    Q_PROPERTY(bool canSaveLyrics READ canSaveLyrics NOTIFY lyricsStateChanged FINAL)
    Q_PROPERTY(bool canRemoveLyrics READ canRemoveLyrics NOTIFY lyricsStateChanged FINAL)
    Q_PROPERTY(vorrata::ArtWellModel* artWell READ artWell CONSTANT FINAL)

public:
    explicit TrackInfoDialogModel(QObject* parent = nullptr);
    ~TrackInfoDialogModel() override;

    [[nodiscard]] MetadataRunner* runner() const;
    void setRunner(MetadataRunner* runner);
    [[nodiscard]] OpenSheets* sheets() const { return mSheets.data(); }
    void setSheets(OpenSheets* sheets);
    [[nodiscard]] QString songId() const;
    void setSongId(const QString& id);
    /** Seeds the form from `track`. */
    void setTrack(const Track& track);
    [[nodiscard]] QString subtitle() const;

    [[nodiscard]] bool loaded() const noexcept { return mLoaded; }
    [[nodiscard]] bool saving() const noexcept { return mSaving; }
    /** Loaded, not saving, and every number field holds a number or nothing. */
    [[nodiscard]] bool canSave() const;
    [[nodiscard]] bool refused() const;
    [[nodiscard]] bool canCancel() const noexcept { return !mSaving; }
    [[nodiscard]] QString failureText() const { return mFailureText; }
    [[nodiscard]] QString yearHint() const;
    [[nodiscard]] QString trackNumberHint() const;
    [[nodiscard]] QString discNumberHint() const;
    [[nodiscard]] QString lyricsLine() const;
    [[nodiscard]] bool canSaveLyrics() const noexcept { return mCanSaveLyrics; }
    [[nodiscard]] bool canRemoveLyrics() const noexcept { return mStoredLyrics.has_value(); }
    [[nodiscard]] bool lyricsChecked() const noexcept { return mLyricsChecked; }
    [[nodiscard]] ArtWellModel* artWell() noexcept { return &mArtWell; }
    /** The newest lyrics read started. */
    [[nodiscard]] int64_t lyricsGeneration() const noexcept { return mLyricsGeneration; }

    /** The form as Save sends it: texts as typed, numbers through intOrNil (an empty field is
     *  none; Save is refused while a number field holds other text). */
    [[nodiscard]] MetadataEdit edit() const;

    /** Reads the lyrics state and the stored row; call once the song is set. */
    Q_INVOKABLE void load();
    /** Re-reads the lyrics state (also the find-lyrics sheet's `onChosen`). */
    Q_INVOKABLE void reloadLyricsState();
    Q_INVOKABLE void save();
    /** The confirmed "Save Lyrics to File": writes, re-reads the state, refreshes the box. */
    Q_INVOKABLE void saveLyricsToFile();
    /** "Remove Lyrics", without confirmation; the box keeps its text. */
    Q_INVOKABLE void removeLyrics();

    void applyFields(const std::optional<MetadataEdit>& fields);
    /** A lyrics read's outcome: shown when `generation` is still the newest. */
    void applyLyricsState(int64_t generation, std::optional<StoredLyrics> stored, bool canSave);
    /** After a write of the file's lyrics: an untouched box takes the row's lyrics. */
    void refreshLyricsText(const std::optional<MetadataEdit>& fields);
    /**
     * A save's outcome: stored, the sheet closes; not stored, it stays open with the form as
     * typed, the failure shown and Save enabled again.
     */
    void saveEnded(const std::optional<std::string>& failure);

    /** Changed: a field, the lyrics or the cover differs from what the sheet opened on. */
    [[nodiscard]] State formState() const override;
    [[nodiscard]] QString sheetName() const override { return QStringLiteral("Get Info"); }
    void saveForQuit(std::function<void(bool stored)> done) override;

signals:
    void runnerChanged();
    void sheetsChanged();
    void trackChanged();
    void fieldsChanged();
    void stateChanged();
    void lyricsStateChanged();
    void closeRequested();
    /** The stored row was read, or found missing. */
    void loadEnded();

private:
    // The fields but the lyrics, in the order of the form.
    using Texts = std::array<QString, 9>;
    [[nodiscard]] Texts texts() const;

    QPointer<MetadataRunner> mRunner;
    QPointer<OpenSheets> mSheets;
    // What the fields held as the form was last seeded: typing is told from it.
    Texts mSeeded;
    SheetSaves mQuitSaves;
    Track mTrack{};
    QString mTitle;
    QString mArtist;
    QString mAlbum;
    QString mAlbumArtist;
    QString mComposer;
    QString mGenre;
    QString mYear;
    QString mTrackNumber;
    QString mDiscNumber;
    QString mLyrics;
    QString mLyricsSeed;
    bool mLoaded = false;
    bool mSaving = false;
    QString mFailureText;
    std::optional<StoredLyrics> mStoredLyrics;
    bool mLyricsChecked = false;
    bool mCanSaveLyrics = false;
    int64_t mLyricsGeneration = 0;
    ArtWellModel mArtWell;
};

} // namespace vorrata
