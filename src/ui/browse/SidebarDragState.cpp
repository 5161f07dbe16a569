/*
 * Follows a sidebar drag with three optional values per section: the dragged id, the place a drop
 * would take, and the target that claimed that place. A drag runs from startDrag through enter and
 * exit to a commit, which clears the section, or to dragEnded without a drop. The properties share
 * one changed signal. Song drops go a separate way: they read this state just to make sure no
 * sidebar row is being dragged, and they change none of it.
 */
#include "ui/browse/SidebarDragState.h"

#include "ui/browse/SidebarOrderStore.h"
#include "ui/browse/SongListRules.h"
#include "ui/kit/SidebarOrder.h"

namespace vorrata {

SidebarDragState::SidebarDragState(QObject* parent) : QObject(parent) {}

QString SidebarDragState::keyOf(Section section) {
    return QString::fromLatin1(section == Playlists ? kPlaylistKey : kDeviceKey);
}

void SidebarDragState::startDrag(Section section, const QString& id) {
    if (section == Playlists) {
        mDragPlaylist = id;
        mDragDevice.reset();
    } else {
        mDragDevice = id;
        mDragPlaylist.reset();
    }
    emit changed();
}

bool SidebarDragState::accepts(Section section, const QStringList& keys, bool internal) const {
    const bool active = section == Playlists ? mDragPlaylist.has_value() : mDragDevice.has_value();
    return active && internal && keys.contains(keyOf(section));
}

bool SidebarDragState::acceptsSong(const QStringList& keys, bool internal, const QString& songId,
                                   const QString& playlistId) const {
    return internal && !mDragPlaylist && !mDragDevice && keys.contains(u"text/plain") &&
           !songId.isEmpty() && !playlistId.isEmpty() &&
           !PlaylistSidebarOrder::pinsAutoPlaylists(playlistId.toStdString());
}

bool SidebarDragState::dropSong(const QStringList& keys, bool internal, const QString& songId,
                                const QString& playlistId) {
    // The conditions are tested again at the drop, so an earlier answer from acceptsSong is not
    // relied on. Once they hold, the result is true even with no addSong set.
    if (!acceptsSong(keys, internal, songId, playlistId)) {
        return false;
    }
    if (addSong) {
        addSong(playlistId.toStdString(), songId.toStdString());
    }
    return true;
}

int SidebarDragState::dropIndexAt(int target, double y, double height) noexcept {
    // Without a height there are no halves to tell apart, so an end zone that is target 4 means
    // place 4.
    return height > 0 ? songRowDropIndex(target, y, height, 0) : target;
}

void SidebarDragState::enter(Section section, int index) {
    enter(section, index, index);
}

void SidebarDragState::enter(Section section, int target, int index) {
    // The claim is updated even when the place stays the same. Going from the lower half of row 1
    // to the upper half of row 2 keeps place 2, so nothing is signalled, but row 2 now owns the
    // claim.
    auto& drop = section == Playlists ? mDropPlaylist : mDropDevice;
    (section == Playlists ? mPlaylistTarget : mDeviceTarget) = target;
    if (drop != index) {
        drop = index;
        emit changed();
    }
}

void SidebarDragState::exit(Section section, int target) {
    auto& drop = section == Playlists ? mDropPlaylist : mDropDevice;
    auto& claimed = section == Playlists ? mPlaylistTarget : mDeviceTarget;
    // When the pointer enters row 2 before row 1 reports its exit, the claim is already 2, so the
    // late exit of 1 leaves the mark standing.
    if (claimed == target) {
        claimed.reset();
        if (drop) {
            drop.reset();
            emit changed();
        }
    }
}

bool SidebarDragState::showsMark(Section section, int index) const {
    if (section == Playlists) {
        // Both parts are needed: startDrag leaves the other section's drop place set, and without
        // a dragged id that place shows no mark. An absent place equals no index.
        return mDragPlaylist && mDropPlaylist == index;
    }
    return mDragDevice && mDropDevice == index;
}

void SidebarDragState::commitPlaylistDrop(int index, const QStringList& orderedIds) {
    std::vector<std::string> ids;
    ids.reserve(static_cast<size_t>(orderedIds.size()));
    for (const QString& id : orderedIds) {
        ids.push_back(id.toStdString());
    }
    commitPlaylistDrop(index, ids);
}

void SidebarDragState::commitPlaylistDrop(int index, const std::vector<std::string>& orderedIds) {
    if (mDragPlaylist && mPlaylistOrder) {
        if (auto moved = SidebarOrder::move(mDragPlaylist->toStdString(), orderedIds, index)) {
            mPlaylistOrder->setSavedOrder(std::move(*moved));
        }
    }
    // This has to come after the move, which still reads the dragged id; it also runs when there
    // was no drag or no store.
    clear(Playlists);
}

void SidebarDragState::commitDeviceDrop(int index) {
    if (mDragDevice && moveDevice) {
        moveDevice(mDragDevice->toStdString(), index);
    }
    clear(Devices);
}

void SidebarDragState::dragEnded(Section section, bool dropped) {
    // After a drop the clearing is left to the commit, which needs the dragged id; clearing here
    // could take it away first.
    if (!dropped) {
        clear(section);
    }
}

void SidebarDragState::clear(Section section) {
    if (section == Playlists) {
        mDragPlaylist.reset();
        mDropPlaylist.reset();
        mPlaylistTarget.reset();
    } else {
        mDragDevice.reset();
        mDropDevice.reset();
        mDeviceTarget.reset();
    }
    // Sent even when the section was already empty, so listeners may be told without a change.
    emit changed();
}

} // namespace vorrata
