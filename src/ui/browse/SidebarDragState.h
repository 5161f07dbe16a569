#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class SidebarOrderStore;

/**
 * The sidebar's drag reordering of its two sections (playlists, devices): which row is being
 * dragged, which target is under the pointer, and the drop that rewrites the section's saved
 * order. A drag belongs to one section: starting one clears the other's, and a target takes
 * only a drag begun in the sidebar that carries its own section's key, so neither a playlist
 * among the devices nor text dragged in from another program is accepted. A drag that ends
 * without a drop clears its section. A song row dragged out of a song list onto a playlist row
 * is added to that playlist. Main thread.
 */
class SidebarDragState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString dragPlaylistId READ dragPlaylistId NOTIFY changed FINAL)
    Q_PROPERTY(int dropPlaylistIndex READ dropPlaylistIndexValue NOTIFY changed FINAL)
    Q_PROPERTY(QString dragDeviceId READ dragDeviceId NOTIFY changed FINAL)
    Q_PROPERTY(int dropDeviceIndex READ dropDeviceIndexValue NOTIFY changed FINAL)

public:
    enum Section { Playlists, Devices };
    Q_ENUM(Section)

    /** The drag keys the rows carry and the targets ask for. */
    static constexpr const char* kPlaylistKey = "application/x-vorrata-sidebar-playlist";
    static constexpr const char* kDeviceKey = "application/x-vorrata-sidebar-device";

    explicit SidebarDragState(QObject* parent = nullptr);

    /** Where playlist drops are saved; none: playlist drops only clear the drag. */
    void setPlaylistOrder(SidebarOrderStore* store) { mPlaylistOrder = store; }
    /** Adds a dropped song (playlist id, song id) at the playlist's end; may be absent. */
    std::function<void(const std::string& playlistId, const std::string& songId)> addSong;
    /** The devices model's move (id, target index); may be absent. */
    std::function<void(const std::string& id, long long index)> moveDevice;

    [[nodiscard]] QString dragPlaylistId() const { return mDragPlaylist.value_or(QString()); }
    [[nodiscard]] QString dragDeviceId() const { return mDragDevice.value_or(QString()); }
    [[nodiscard]] std::optional<int> dropPlaylistIndex() const noexcept { return mDropPlaylist; }
    [[nodiscard]] std::optional<int> dropDeviceIndex() const noexcept { return mDropDevice; }

    Q_INVOKABLE static QString keyOf(Section section);

    Q_INVOKABLE void startDrag(Section section, const QString& id);
    /** Whether a target of `section` takes a drag with `keys`, begun in this program or not. */
    Q_INVOKABLE bool accepts(Section section, const QStringList& keys, bool internal) const;
    /**
     * The drop place a pointer over target `target` means, `y` from its top: a row `height`
     * tall means its own place on its upper half and the one after it on its lower half, as a
     * song row does, so the last row's lower half is the section's end; the end zone below the
     * rows (no height) means its own place.
     */
    Q_INVOKABLE static int dropIndexAt(int target, double y, double height) noexcept;
    /** The pointer is over target `index`, which means its own place. */
    Q_INVOKABLE void enter(Section section, int index);
    /** The pointer is over target `target`, which means place `index` (dropIndexAt). */
    Q_INVOKABLE void enter(Section section, int target, int index);
    /** Leaves target `target`; another target that already claimed the drop keeps it. */
    Q_INVOKABLE void exit(Section section, int target);
    /** The insertion mark shows along the top of target `index` (the place before it). */
    Q_INVOKABLE bool showsMark(Section section, int index) const;
    /**
     * A drop on playlist target `index` of the list shown as `orderedIds`: the dragged id moves
     * there and the whole shown order is saved (even when unchanged); a vanished id saves
     * nothing. The drag is cleared in every case.
     */
    Q_INVOKABLE void commitPlaylistDrop(int index, const QStringList& orderedIds);
    void commitPlaylistDrop(int index, const std::vector<std::string>& orderedIds);
    /** A drop on device target `index`: the devices model moves the device. */
    Q_INVOKABLE void commitDeviceDrop(int index);
    /**
     * Whether playlist row `playlistId` takes a drag with `keys` as a song `songId`: a song row
     * dragged in this window (plain text naming a song) while no sidebar row is dragged, onto
     * a playlist of the user's (the automatic ones fill themselves).
     */
    Q_INVOKABLE bool acceptsSong(const QStringList& keys, bool internal, const QString& songId,
                                 const QString& playlistId) const;
    /** A song dropped on a playlist row: added there (addSong) when acceptsSong holds. */
    Q_INVOKABLE bool dropSong(const QStringList& keys, bool internal, const QString& songId,
                              const QString& playlistId);
    /** The drag ended; without a drop its section is cleared. */
    Q_INVOKABLE void dragEnded(Section section, bool dropped);

signals:
    void changed();

private:
    [[nodiscard]] int dropPlaylistIndexValue() const { return mDropPlaylist.value_or(-1); }
    [[nodiscard]] int dropDeviceIndexValue() const { return mDropDevice.value_or(-1); }
    void clear(Section section);

    SidebarOrderStore* mPlaylistOrder = nullptr;
    std::optional<QString> mDragPlaylist;
    std::optional<QString> mDragDevice;
    std::optional<int> mDropPlaylist;
    std::optional<int> mDropDevice;
    // The target the pointer is over, which claimed the drop place.
    std::optional<int> mPlaylistTarget;
    std::optional<int> mDeviceTarget;
};

} // namespace vorrata
