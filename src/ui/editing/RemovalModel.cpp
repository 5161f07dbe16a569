/*
 * Holds at most one removal waiting for an answer and turns it into a library step once it is
 * confirmed. A request replaces the pending target, cancel clears it, and remove takes it out and
 * hands a step to the onRemove callback. Nothing is removed here: the step does its work when it
 * is called with a writer.
 */
#include "ui/editing/RemovalModel.h"

#include <utility>

namespace vorrata {

const char* RemoveTarget::kindName(Kind kind) noexcept {
    switch (kind) {
    case Kind::Song:
        return "song";
    case Kind::Album:
        return "album";
    case Kind::Artist:
        return "artist";
    }
    return "song";
}

// The kind in front keeps equal ids of different kinds apart: id 7 gives "song-7" or "album-7".
std::string RemoveTarget::key() const {
    return std::string(kindName(kind)) + "-" + id;
}

void RemovalModel::setPending(std::optional<RemoveTarget> target) {
    if (target == mPending) {
        return;
    }
    mPending = std::move(target);
    emit pendingChanged();
}

QString RemovalModel::pendingKind() const {
    return mPending ? QString::fromLatin1(RemoveTarget::kindName(mPending->kind)) : QString();
}

QString RemovalModel::pendingKey() const {
    return mPending ? QString::fromStdString(mPending->key()) : QString();
}

QString RemovalModel::pendingId() const {
    return mPending ? QString::fromStdString(mPending->id) : QString();
}

QString RemovalModel::pendingName() const {
    return mPending ? QString::fromStdString(mPending->name) : QString();
}

// Zero also stands for a pending song, since requestSong passes no count.
int RemovalModel::pendingSongCount() const {
    return mPending ? static_cast<int>(mPending->songCount) : 0;
}

void RemovalModel::requestSong(const QString& id, const QString& title) {
    setPending(RemoveTarget{RemoveTarget::Kind::Song, id.toStdString(), title.toStdString(), 0});
}

void RemovalModel::requestAlbum(const QString& id, const QString& name, int songCount) {
    setPending(
        RemoveTarget{RemoveTarget::Kind::Album, id.toStdString(), name.toStdString(), songCount});
}

void RemovalModel::requestArtist(const QString& id, const QString& name, int songCount) {
    setPending(
        RemoveTarget{RemoveTarget::Kind::Artist, id.toStdString(), name.toStdString(), songCount});
}

void RemovalModel::cancel() {
    setPending(std::nullopt);
}

void RemovalModel::remove(bool moveToTrash) {
    if (!mPending) {
        return;
    }
    // Copied first, because clearing the pending target empties mPending. Clearing comes before
    // the callback, so a second remove() finds nothing to do and a request made inside the
    // callback is not wiped.
    const RemoveTarget target = *mPending;
    setPending(std::nullopt);
    if (onRemove) {
        onRemove(stepFor(target, moveToTrash));
    }
}

// Each step captures its own copy of the id and the trash flag, so it may run after the target, a
// local of remove(), is gone.
LibraryModel::RemovalStep RemovalModel::stepFor(const RemoveTarget& target, bool moveToTrash) {
    const std::string id = target.id;
    switch (target.kind) {
    case RemoveTarget::Kind::Song:
        return [id, moveToTrash](DesktopLibraryWriter& writer) {
            return LibraryModel::removeSongStep(writer, id, moveToTrash);
        };
    case RemoveTarget::Kind::Album:
        return [id, moveToTrash](DesktopLibraryWriter& writer) {
            return LibraryModel::removeAlbumStep(writer, id, moveToTrash);
        };
    case RemoveTarget::Kind::Artist:
        return [id, moveToTrash](DesktopLibraryWriter& writer) {
            return LibraryModel::removeArtistStep(writer, id, moveToTrash);
        };
    }
    return {};
}

} // namespace vorrata
