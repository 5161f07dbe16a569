#pragma once

#include "ui/library/MetadataRunner.h"

#include "database/MetadataEdit.h"
#include "library/Track.h"
#include "ui/editing/EditingRules.h"
#include "ui/shell/OpenSheets.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/**
 * The "Edit Tracks" sheet: seven fields, each with its check box; only checked fields are
 * written, to every listed song alike. Ids the library no longer lists are dropped when the
 * sheet opens. The save always completes; stored, the close follows only while the model
 * exists, and a save that did not store the change leaves the sheet open on the form, saying
 * why. Handed the window's sheets, it is one of them while it lives. Main thread only.
 */
class BulkTrackInfoDialogModel : public QObject, public SheetForm {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MetadataRunner* runner READ runner WRITE setRunner NOTIFY runnerChanged FINAL)
    Q_PROPERTY(vorrata::OpenSheets* sheets READ sheets WRITE setSheets NOTIFY sheetsChanged FINAL)
    /** The selected songs in list order; the ones the library lists are kept. */
    Q_PROPERTY(QStringList songIds READ songIds WRITE setSongIds NOTIFY tracksChanged FINAL)
    Q_PROPERTY(QString countText READ countText NOTIFY tracksChanged FINAL)
    /** Per field, in the sheet's order: its title, placeholder, check and text. */
    Q_PROPERTY(QStringList titles READ titles CONSTANT FINAL)
    Q_PROPERTY(QStringList placeholders READ placeholders CONSTANT FINAL)
    Q_PROPERTY(QVariantList applied READ applied NOTIFY formChanged FINAL)
    Q_PROPERTY(QStringList values READ values NOTIFY formChanged FINAL)
    /** Per field: why its checked text cannot be saved; empty while it can. */
    Q_PROPERTY(QStringList hints READ hints NOTIFY formChanged FINAL)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged FINAL)
    /** A checked number field holds text that is no number, so Save is refused. */
    Q_PROPERTY(bool refused READ refused NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY stateChanged FINAL)
    /** Save is drawn at full strength: it can be pressed, or its save runs. */
    Q_PROPERTY(bool saveLit READ saveLit NOTIFY stateChanged FINAL)
    /** Why the last save did not store the change; empty before and after a stored one. */
    Q_PROPERTY(QString failureText READ failureText NOTIFY stateChanged FINAL)

public:
    explicit BulkTrackInfoDialogModel(QObject* parent = nullptr);
    ~BulkTrackInfoDialogModel() override;

    [[nodiscard]] MetadataRunner* runner() const;
    void setRunner(MetadataRunner* runner);
    [[nodiscard]] OpenSheets* sheets() const { return mSheets.data(); }
    void setSheets(OpenSheets* sheets);
    [[nodiscard]] QStringList songIds() const;
    void setSongIds(const QStringList& ids);
    /** Seeds the form from `tracks`, in their order. */
    void setTracks(std::vector<Track> tracks);
    [[nodiscard]] QString countText() const;

    [[nodiscard]] static QStringList titles();
    [[nodiscard]] static QStringList placeholders();
    [[nodiscard]] QVariantList applied() const;
    [[nodiscard]] QStringList values() const;
    [[nodiscard]] QStringList hints() const;
    [[nodiscard]] const BulkForm& form() const noexcept { return mForm; }

    [[nodiscard]] bool saving() const noexcept { return mSaving; }
    /** Not saving, some song listed, some field checked and no checked number field holding
     *  text that is no number. */
    [[nodiscard]] bool canSave() const;
    [[nodiscard]] bool refused() const;
    [[nodiscard]] bool canCancel() const noexcept { return !mSaving; }
    [[nodiscard]] bool saveLit() const { return mSaving || canSave(); }
    [[nodiscard]] QString failureText() const { return mFailureText; }

    /** The check box row's click. */
    Q_INVOKABLE void toggle(int field);
    /** Typing; ignored while the field's box is unchecked. */
    Q_INVOKABLE void setValue(int field, const QString& text);
    Q_INVOKABLE void save();
    /** Stored, the sheet closes; not stored, it stays open on the form with the failure. */
    void saveEnded(const std::optional<std::string>& failure);

    /** Changed: a field was checked, or a checked field's text differs from its seed. */
    [[nodiscard]] State formState() const override;
    [[nodiscard]] QString sheetName() const override { return QStringLiteral("Edit Tracks"); }
    void saveForQuit(std::function<void(bool stored)> done) override;

signals:
    void runnerChanged();
    void sheetsChanged();
    void tracksChanged();
    void formChanged();
    void stateChanged();
    void closeRequested();

private:
    QPointer<MetadataRunner> mRunner;
    QPointer<OpenSheets> mSheets;
    std::vector<Track> mTracks;
    BulkForm mForm;
    // The form as the sheet opened on its songs: a change is told from it.
    BulkForm mSeeded;
    bool mSaving = false;
    QString mFailureText;
    SheetSaves mQuitSaves;
};

} // namespace vorrata
