#pragma once

#include "ui/library/MetadataRunner.h"

#include "database/MetadataEdit.h"
#include "library/Track.h"
#include "ui/editing/EditingRules.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <string>
#include <vector>

namespace vorrata {


/**
 * The "Edit Tracks" sheet: seven fields, each with its check box; only checked fields are
 * written, to every listed song alike. Ids the library no longer lists are dropped when the
 * sheet opens. The save always completes; the close follows only while the model exists.
 * Main thread only.
 */
class BulkTrackInfoDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MetadataRunner* runner READ runner WRITE setRunner NOTIFY runnerChanged FINAL)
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

public:
    explicit BulkTrackInfoDialogModel(QObject* parent = nullptr);

    [[nodiscard]] MetadataRunner* runner() const;
    void setRunner(MetadataRunner* runner);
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

    /** The check box row's click. */
    Q_INVOKABLE void toggle(int field);
    /** Typing; ignored while the field's box is unchecked. */
    Q_INVOKABLE void setValue(int field, const QString& text);
    Q_INVOKABLE void save();
    void saveEnded();

signals:
    void runnerChanged();
    void tracksChanged();
    void formChanged();
    void stateChanged();
    void closeRequested();

private:
    QPointer<MetadataRunner> mRunner;
    std::vector<Track> mTracks;
    BulkForm mForm;
    bool mSaving = false;
};

} // namespace vorrata
