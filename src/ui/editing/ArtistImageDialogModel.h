#pragma once

#include "ui/library/MetadataRunner.h"

#include "ui/kit/ImageDropTarget.h"
#include "ui/kit/ImageFileChooser.h"
#include "ui/shell/OpenSheets.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QMimeData;

namespace vorrata {

/**
 * The artist image sheet: a picture the user brings in (the chooser or a drop, read on a
 * worker through the picture intake) becomes `pendingArtData`, WebP bytes as they are and
 * anything else through normalizedImageData; "Save" stores the bytes pending at the click
 * through the library and then asks to close; a save that did not store them leaves the
 * sheet open on the picture, saying why. The tile takes pictures while a save runs. Reads and
 * the save always complete, but reach the model only while it exists. Handed the window's
 * sheets, it is one of them while it lives. Main thread only.
 */
class ArtistImageDialogModel : public QObject, public ImageDropTarget, public SheetForm {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MetadataRunner* runner READ runner WRITE setRunner NOTIFY runnerChanged FINAL)
    Q_PROPERTY(vorrata::OpenSheets* sheets READ sheets WRITE setSheets NOTIFY sheetsChanged FINAL)
    Q_PROPERTY(vorrata::ImageFileChooser* chooser READ chooser WRITE setChooser NOTIFY
                   chooserChanged FINAL)
    Q_PROPERTY(QString artistId MEMBER mArtistId NOTIFY artistChanged FINAL)
    Q_PROPERTY(QString artistName MEMBER mArtistName NOTIFY artistChanged FINAL)
    /** The stored photo's file; empty for none. */
    Q_PROPERTY(QString imagePath MEMBER mImagePath NOTIFY artistChanged FINAL)
    Q_PROPERTY(QByteArray pendingArtData READ pendingArtData NOTIFY pendingArtDataChanged FINAL)
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY pendingArtDataChanged FINAL)
    Q_PROPERTY(
        bool dropTargeted READ dropTargeted WRITE setDropTargeted NOTIFY dropTargetedChanged FINAL)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY stateChanged FINAL)
    /** Why the last save did not store the picture; empty before and after a stored one. */
    Q_PROPERTY(QString failureText READ failureText NOTIFY stateChanged FINAL)
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT FINAL)

public:
    explicit ArtistImageDialogModel(QObject* parent = nullptr);
    ~ArtistImageDialogModel() override;

    /** At least 12 bytes, "RIFF" at 0 and "WEBP" at 8. */
    [[nodiscard]] static bool isWebP(std::string_view bytes) noexcept;
    /** What a picture becomes when brought in: WebP unchanged, else normalizedImageData. */
    [[nodiscard]] static std::optional<std::string> acceptedBytes(std::string_view bytes);
    /** The chooser's filter: PNG, JPEG and WebP. */
    [[nodiscard]] static QStringList nameFilters();

    [[nodiscard]] MetadataRunner* runner() const;
    void setRunner(MetadataRunner* runner);
    [[nodiscard]] OpenSheets* sheets() const { return mSheets.data(); }
    void setSheets(OpenSheets* sheets);
    [[nodiscard]] ImageFileChooser* chooser() const { return mChooser; }
    void setChooser(ImageFileChooser* chooser);

    [[nodiscard]] QByteArray pendingArtData() const { return mPending; }
    [[nodiscard]] bool hasPending() const noexcept { return !mPending.isNull(); }
    [[nodiscard]] bool dropTargeted() const noexcept { return mDropTargeted; }
    void setDropTargeted(bool targeted) override;
    [[nodiscard]] bool saving() const noexcept { return mSaving; }
    [[nodiscard]] bool canSave() const noexcept { return hasPending() && !mSaving; }
    [[nodiscard]] bool canCancel() const noexcept { return !mSaving; }
    [[nodiscard]] QString failureText() const { return mFailureText; }

    /** The tile's double click: asks the chooser, then takes the chosen file. */
    Q_INVOKABLE void chooseImageFile();
    /** Reads the file on a worker; a usable picture becomes pending. */
    void acceptFile(const QString& path) override;
    /** Judges the bytes on a worker; a usable picture becomes pending. */
    void acceptBytes(QByteArray bytes) override;
    /** An intake's outcome: usable bytes become pending, none change nothing. */
    void arrived(const std::optional<std::string>& bytes);

    /** Stores the pending bytes; nothing pending or a save running: nothing happens. */
    Q_INVOKABLE void save();
    /** Stored, the sheet closes; not stored, it stays open on the picture with the failure. */
    void saveEnded(const std::optional<std::string>& failure);

    /** Changed while a picture waits to be saved. */
    [[nodiscard]] State formState() const override;
    [[nodiscard]] QString sheetName() const override { return QStringLiteral("Artist Image"); }
    void saveForQuit(std::function<void(bool stored)> done) override;

signals:
    void runnerChanged();
    void sheetsChanged();
    void chooserChanged();
    void artistChanged();
    void pendingArtDataChanged();
    void dropTargetedChanged();
    void stateChanged();
    /** The save ended; the view closes the sheet. */
    void closeRequested();

private:
    QPointer<MetadataRunner> mRunner;
    QPointer<OpenSheets> mSheets;
    SheetSaves mQuitSaves;
    QString mFailureText;
    QPointer<ImageFileChooser> mChooser;
    QString mArtistId;
    QString mArtistName;
    QString mImagePath;
    QByteArray mPending;
    bool mDropTargeted = false;
    bool mSaving = false;
};

} // namespace vorrata
