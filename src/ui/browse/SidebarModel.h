#pragma once

#include "library/Playlist.h"
#include "ui/browse/SidebarDeviceSource.h"
#include "ui/browse/SidebarDragState.h"
#include "ui/browse/SidebarPlaylistEditor.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace vorrata {

class SidebarOrderStore;

/**
 * The sidebar's lists as the view draws them: the playlists in the user's order (rows of id
 * and name), the devices with their "not paired" notes, the keychain note, and the editor and
 * drag state the rows use. Rebuilt when the playlists, the saved order or the devices change.
 * Main thread.
 */
class SidebarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList playlistRows READ playlistRows NOTIFY playlistRowsChanged FINAL)
    Q_PROPERTY(QStringList playlistIds READ playlistIds NOTIFY playlistRowsChanged FINAL)
    Q_PROPERTY(QVariantList deviceRows READ deviceRows NOTIFY devicesChanged FINAL)
    Q_PROPERTY(QStringList deviceIds READ deviceIds NOTIFY devicesChanged FINAL)
    Q_PROPERTY(bool showsKeychainNote READ showsKeychainNote NOTIFY devicesChanged FINAL)
    Q_PROPERTY(QString keychainNote READ keychainNote NOTIFY devicesChanged FINAL)
    Q_PROPERTY(vorrata::SidebarPlaylistEditor* editor READ editor CONSTANT FINAL)
    Q_PROPERTY(vorrata::SidebarDragState* drag READ drag CONSTANT FINAL)

public:
    SidebarModel(SidebarOrderStore& playlistOrder, SidebarDeviceSource& devices,
                 QObject* parent = nullptr);
    /**
     * A model of its own over ~/.vorrata/defaults.json and no devices, for a view drawn
     * without the application (the view tests and the gallery).
     */
    explicit SidebarModel(QObject* parent = nullptr);
    ~SidebarModel() override;

    /** The library's active playlists, in the library's order. */
    void setPlaylists(std::vector<Playlist> playlists);
    /** setPlaylists from the view's maps of "id" and "name" (the gallery and the view tests). */
    Q_INVOKABLE void setPlaylistNames(const QVariantList& playlists);
    /**
     * The devices of a model of its own from maps of "id" and "name" (the gallery and the view
     * tests); nothing for the application's model, whose devices come from the devices model.
     */
    Q_INVOKABLE void setDeviceNames(const QVariantList& devices);
    /** The device source changed (list, access or server state). */
    Q_INVOKABLE void refreshDevices();

    [[nodiscard]] QVariantList playlistRows() const { return mPlaylistRows; }
    [[nodiscard]] QStringList playlistIds() const { return mPlaylistIds; }
    [[nodiscard]] QVariantList deviceRows() const { return mDeviceRows; }
    [[nodiscard]] QStringList deviceIds() const { return mDeviceIds; }
    [[nodiscard]] bool showsKeychainNote() const noexcept { return !mKeychainNote.isEmpty(); }
    /** What the keyring's failure left to say; empty while the server did not fail for it. */
    [[nodiscard]] QString keychainNote() const { return mKeychainNote; }
    [[nodiscard]] SidebarPlaylistEditor* editor() noexcept { return &mEditor; }
    [[nodiscard]] SidebarDragState* drag() noexcept { return &mDrag; }

signals:
    void playlistRowsChanged();
    void devicesChanged();

private:
    struct Owned;
    SidebarModel(std::unique_ptr<Owned> owned, QObject* parent);
    void rebuildPlaylists();
    void rebuildDevices();

    std::unique_ptr<Owned> mOwned;
    SidebarOrderStore& mPlaylistOrder;
    SidebarDeviceSource& mDevices;
    SidebarPlaylistEditor mEditor;
    SidebarDragState mDrag;
    std::vector<Playlist> mPlaylists;
    QVariantList mPlaylistRows;
    QStringList mPlaylistIds;
    QVariantList mDeviceRows;
    QStringList mDeviceIds;
    QString mKeychainNote;
};

} // namespace vorrata
