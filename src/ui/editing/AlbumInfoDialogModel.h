#pragma once

#include "ui/library/MetadataRunner.h"

#include "database/MetadataEdit.h"
#include "library/Album.h"
#include "ui/editing/ArtWellModel.h"
#include "ui/editing/EditingRules.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vorrata {


/**
 * The album info sheet: opens on the album's values, replaces them with the stored row once
 * read (a row that never comes keeps "Save" disabled), and saves the four fields and any new
 * cover through the library, then asks to close, whether the save succeeded or not. A save
 * always completes; the close follows only while the model exists. Main thread only.
 */
class AlbumInfoDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MetadataRunner* runner READ runner WRITE setRunner NOTIFY runnerChanged FINAL)
    /** The album to edit, looked up in the library's albums; set it before load(). */
    Q_PROPERTY(QString albumId READ albumId WRITE setAlbumId NOTIFY albumChanged FINAL)
    /** The album's name as the sheet opened on it. */
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY albumChanged FINAL)
    Q_PROPERTY(QString name MEMBER mName NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString albumArtist MEMBER mAlbumArtist NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString genre MEMBER mGenre NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString year MEMBER mYear NOTIFY fieldsChanged FINAL)
    /** Under the year: why its text cannot be saved; empty while it can. */
    Q_PROPERTY(QString yearHint READ yearHint NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged FINAL)
    /** The year holds text that is no number, so Save is refused. */
    Q_PROPERTY(bool refused READ refused NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY stateChanged FINAL)
    Q_PROPERTY(vorrata::ArtWellModel* artWell READ artWell CONSTANT FINAL)

public:
    explicit AlbumInfoDialogModel(QObject* parent = nullptr);
    ~AlbumInfoDialogModel() override;

    [[nodiscard]] MetadataRunner* runner() const;
    void setRunner(MetadataRunner* runner);
    [[nodiscard]] QString albumId() const;
    void setAlbumId(const QString& id);
    /** Seeds the form from `album` (its art path as stored, resolved in the art folder). */
    void setAlbum(const Album& album);
    [[nodiscard]] QString subtitle() const;

    [[nodiscard]] bool loaded() const noexcept { return mLoaded; }
    [[nodiscard]] bool saving() const noexcept { return mSaving; }
    /** Loaded, not saving, and the year holds a number or nothing. */
    [[nodiscard]] bool canSave() const;
    [[nodiscard]] bool refused() const { return !takesNumberText(mYear); }
    [[nodiscard]] QString yearHint() const;
    [[nodiscard]] bool canCancel() const noexcept { return !mSaving; }
    [[nodiscard]] ArtWellModel* artWell() noexcept { return &mArtWell; }

    /** The four fields as Save sends them; an empty year is none. */
    [[nodiscard]] AlbumMetadataEdit edit() const;

    /** Reads the stored row; call once the album is set. */
    Q_INVOKABLE void load();
    Q_INVOKABLE void save();

    /** The stored row (or none) arrived. */
    void applyFields(const std::optional<AlbumMetadataEdit>& fields);
    void saveEnded();

signals:
    void runnerChanged();
    void albumChanged();
    void fieldsChanged();
    void stateChanged();
    /** The sheet is done (after a save); the view closes it. */
    void closeRequested();
    /** The stored row was read, or found missing. */
    void loadEnded();

private:
    QPointer<MetadataRunner> mRunner;
    Album mAlbum{};
    QString mName;
    QString mAlbumArtist;
    QString mGenre;
    QString mYear;
    bool mLoaded = false;
    bool mSaving = false;
    ArtWellModel mArtWell;
};

} // namespace vorrata
