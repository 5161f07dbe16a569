#pragma once

#include "ui/library/MetadataRunner.h"

#include "ui/kit/ImageFileChooser.h"
#include "ui/kit/ImageDropTarget.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

class QMimeData;

namespace vorrata {


/**
 * The cover tile of the editing sheets: a new picture comes from the chooser, a drop or the
 * online lookup, each through ImageIntake, and becomes `pendingArtData`; nothing is stored
 * here. A picture that is not usable, or a lookup that finds nothing, changes nothing.
 * Reads and lookups always run to their end, but touch the well only while it exists.
 * Main thread only.
 */
class ArtWellModel : public QObject, public ImageDropTarget {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MetadataRunner* runner READ runner WRITE setRunner NOTIFY runnerChanged FINAL)
    Q_PROPERTY(vorrata::ImageFileChooser* chooser READ chooser WRITE setChooser NOTIFY
                   chooserChanged FINAL)
    Q_PROPERTY(
        QString searchArtist READ searchArtist WRITE setSearchArtist NOTIFY searchChanged FINAL)
    Q_PROPERTY(QString searchAlbum READ searchAlbum WRITE setSearchAlbum NOTIFY searchChanged FINAL)
    /** The stored cover's file, shown while nothing new is pending; empty for none. */
    Q_PROPERTY(QString currentArtPath READ currentArtPath WRITE setCurrentArtPath NOTIFY
                   currentArtPathChanged FINAL)
    Q_PROPERTY(QByteArray pendingArtData READ pendingArtData NOTIFY pendingArtDataChanged FINAL)
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY pendingArtDataChanged FINAL)
    Q_PROPERTY(bool fetching READ fetching NOTIFY fetchingChanged FINAL)
    Q_PROPERTY(
        bool dropTargeted READ dropTargeted WRITE setDropTargeted NOTIFY dropTargetedChanged FINAL)
    Q_PROPERTY(bool canFetch READ canFetch NOTIFY canFetchChanged FINAL)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY fetchingChanged FINAL)

public:
    explicit ArtWellModel(QObject* parent = nullptr);
    ~ArtWellModel() override;

    [[nodiscard]] MetadataRunner* runner() const;
    void setRunner(MetadataRunner* runner);
    [[nodiscard]] ImageFileChooser* chooser() const { return mChooser; }
    void setChooser(ImageFileChooser* chooser);
    [[nodiscard]] QString searchArtist() const { return mSearchArtist; }
    void setSearchArtist(const QString& artist);
    [[nodiscard]] QString searchAlbum() const { return mSearchAlbum; }
    void setSearchAlbum(const QString& album);
    [[nodiscard]] QString currentArtPath() const { return mCurrentArtPath; }
    void setCurrentArtPath(const QString& path);

    [[nodiscard]] QByteArray pendingArtData() const { return mPending; }
    [[nodiscard]] bool hasPending() const noexcept { return !mPending.isNull(); }
    /** The pending bytes for a save: none until a picture arrived. */
    [[nodiscard]] std::optional<std::string> pendingForSave() const;
    [[nodiscard]] bool fetching() const noexcept { return mFetching; }
    [[nodiscard]] bool dropTargeted() const noexcept { return mDropTargeted; }
    void setDropTargeted(bool targeted) override;
    /** Both search texts hold more than spaces and tabs, and no lookup runs. */
    [[nodiscard]] bool canFetch() const;
    [[nodiscard]] QString buttonText() const;

    /** The tile's double click: asks the chooser, then takes the chosen file. */
    Q_INVOKABLE void chooseImageFile();
    /** "Get Album Art": looks the search texts up online. */
    Q_INVOKABLE void getAlbumArt();
    /** Reads the file through the intake; a usable picture becomes pending. */
    void acceptFile(const QString& path) override;
    /** Normalises the bytes through the intake; a usable picture becomes pending. */
    void acceptBytes(QByteArray bytes) override;

    /** An intake's outcome: usable bytes become pending, none change nothing. */
    void arrived(const std::optional<std::string>& bytes);
    void lookupEnded(const std::optional<std::string>& bytes);

signals:
    void runnerChanged();
    void chooserChanged();
    void searchChanged();
    void currentArtPathChanged();
    void pendingArtDataChanged();
    void fetchingChanged();
    void dropTargetedChanged();
    void canFetchChanged();

private:
    void setFetching(bool fetching);

    QPointer<MetadataRunner> mRunner;
    QPointer<ImageFileChooser> mChooser;
    QString mSearchArtist;
    QString mSearchAlbum;
    QString mCurrentArtPath;
    QByteArray mPending;
    bool mFetching = false;
    bool mDropTargeted = false;
};

} // namespace vorrata
