/*
 * Holds at most one pending removal and turns the answer to it into a library step. The three
 * request methods and cancel all go through setPending, which signals on a real change, and the
 * getters read the pending target or come back empty (0 for the count) without one. remove copies
 * the target, clears the request and hands onRemove a step built by stepFor, so the removal itself
 * is run by whoever set that callback.
 */
#include "ui/shell/RemovalModel.h"

#include <string>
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
    // The switch covers the whole enum, so this return serves a value cast from outside it.
    return "song";
}

// Kind Album with id "7" gives "album-7"; the prefix keeps it apart from a song whose id is also
// "7".
std::string RemoveTarget::key() const {
    return std::string(kindName(kind)) + "-" + id;
}

// The kind is tested first because a song carries a songCount of 0. An album with 1 song reads as
// one file, an empty one as plural.
bool RemoveTarget::isOneFile() const noexcept {
    return kind == Kind::Song || songCount == 1;
}

std::string RemoveTarget::message() const {
    // U+201C and U+201D around the name; the name goes in as it is, quotes and all.
    std::string text = "Remove \u201C" + name + "\u201D";
    if (kind == Kind::Song) {
        return text + " from your library?";
    }
    const char* owner = kind == Kind::Album ? "its " : "their ";
    text += " and ";
    text += owner;
    text += songCount == 1 ? std::string("1 song") : std::to_string(songCount) + " songs";
    return text + " from your library?";
}

std::string RemoveTarget::keepText() const {
    return isOneFile() ? "Keep File" : "Keep Files";
}

std::string RemoveTarget::trashText() const {
    return isOneFile() ? "Move File to Trash" : "Move Files to Trash";
}

void RemovalModel::setPending(std::optional<RemoveTarget> target) {
    // The whole target is compared, so the same album asked for again with another song count
    // still signals.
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

int RemovalModel::pendingSongCount() const {
    return mPending ? static_cast<int>(mPending->songCount) : 0;
}

QString RemovalModel::pendingMessage() const {
    return mPending ? QString::fromStdString(mPending->message()) : QString();
}

QString RemovalModel::keepText() const {
    return mPending ? QString::fromStdString(mPending->keepText()) : QString();
}

QString RemovalModel::trashText() const {
    return mPending ? QString::fromStdString(mPending->trashText()) : QString();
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

void RemovalModel::setTrashProblem(const QString& message) {
    if (message == mTrashProblem) {
        return;
    }
    mTrashProblem = message;
    emit trashProblemChanged();
}

void RemovalModel::dismissTrashProblem() {
    setTrashProblem(QString());
}

void RemovalModel::remove(bool moveToTrash) {
    if (!mPending) {
        return;
    }
    // A copy, not a reference: the next line empties mPending, and the step is built after that.
    const RemoveTarget target = *mPending;
    setPending(std::nullopt);
    if (onRemove) {
        onRemove(stepFor(target, moveToTrash));
    }
}

MetadataRunner::RemovalStep RemovalModel::stepFor(const RemoveTarget& target, bool moveToTrash) {
    // The steps capture this copy by value, since `target` is a local of remove and may be gone
    // when a step runs.
    const std::string id = target.id;
    switch (target.kind) {
    case RemoveTarget::Kind::Song:
        return [id, moveToTrash](RemovalStore& removals) {
            return MetadataRunner::removeSongStep(removals, id, moveToTrash);
        };
    case RemoveTarget::Kind::Album:
        return [id, moveToTrash](RemovalStore& removals) {
            return MetadataRunner::removeAlbumStep(removals, id, moveToTrash);
        };
    case RemoveTarget::Kind::Artist:
        return [id, moveToTrash](RemovalStore& removals) {
            return MetadataRunner::removeArtistStep(removals, id, moveToTrash);
        };
    }
    return {};
}

} // namespace vorrata
