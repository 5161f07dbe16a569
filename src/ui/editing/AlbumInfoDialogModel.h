#pragma once

#include "ui/library/MetadataRunner.h"

#include "database/MetadataEdit.h"
#include "library/Album.h"
#include "ui/editing/ArtWellModel.h"
#include "ui/editing/EditingRules.h"
#include "ui/shell/OpenSheets.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace vorrata {

/**
 * The album info sheet: opens on the album's values, replaces them with the stored row once
 * read (a row that never comes keeps "Save" disabled), and saves the four fields and any new
 * cover through the library, then asks to close; a save that did not store the edit leaves
 * the sheet open on the typed form, saying why. A save always completes; the close follows
 * only while the model exists. Handed the window's sheets, it is one of them while it lives.
 * Main thread only.
 */
class AlbumInfoDialogModel : public QObject, public SheetForm {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MetadataRunner* runner READ runner WRITE setRunner NOTIFY runnerChanged FINAL)
    Q_PROPERTY(vorrata::OpenSheets* sheets READ sheets WRITE setSheets NOTIFY sheetsChanged FINAL)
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
    /** Why the last save did not store the edit; empty before and after a stored one. */
    Q_PROPERTY(QString failureText READ failureText NOTIFY stateChanged FINAL)
    Q_PROPERTY(vorrata::ArtWellModel* artWell READ artWell CONSTANT FINAL)

public:
    explicit AlbumInfoDialogModel(QObject* parent = nullptr);
    ~AlbumInfoDialogModel() override;

    [[nodiscard]] MetadataRunner* runner() const;
    void setRunner(MetadataRunner* runner);
    [[nodiscard]] OpenSheets* sheets() const { return mSheets.data(); }
    void setSheets(OpenSheets* sheets);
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
    [[nodiscard]] QString failureText() const { return mFailureText; }
    [[nodiscard]] ArtWellModel* artWell() noexcept { return &mArtWell; }

    /** The four fields as Save sends them; an empty year is none. */
    [[nodiscard]] AlbumMetadataEdit edit() const;

    /** Reads the stored row; call once the album is set. */
    Q_INVOKABLE void load();
    Q_INVOKABLE void save();

    /** The stored row (or none) arrived. */
    void applyFields(const std::optional<AlbumMetadataEdit>& fields);
    /** Stored, the sheet closes; not stored, it stays open on the form with the failure. */
    void saveEnded(const std::optional<std::string>& failure);

    /** Changed: a field or the cover differs from what the sheet opened on. */
    [[nodiscard]] State formState() const override;
    [[nodiscard]] QString sheetName() const override { return QStringLiteral("Album Info"); }
    void saveForQuit(std::function<void(bool stored)> done) override;

signals:
    void runnerChanged();
    void sheetsChanged();
    void albumChanged();
    void fieldsChanged();
    void stateChanged();
    /** The sheet is done (after a save); the view closes it. */
    void closeRequested();
    /** The stored row was read, or found missing. */
    void loadEnded();

private:
    using Texts = std::array<QString, 4>;
    [[nodiscard]] Texts texts() const { return {mName, mAlbumArtist, mGenre, mYear}; }

    QPointer<MetadataRunner> mRunner;
    QPointer<OpenSheets> mSheets;
    // What the fields held as the form was last seeded: typing is told from it.
    Texts mSeeded;
    SheetSaves mQuitSaves;
    QString mFailureText;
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
