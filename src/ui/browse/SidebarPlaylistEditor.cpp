/*
 * Keeps the state of two independent text fields, one for a new playlist and one for a rename, and
 * passes confirmed names to the window's callbacks. A commit copies what it needs, closes the
 * field and signals before it calls out, so a callback meets an editor that is already closed.
 */
#include "ui/browse/SidebarPlaylistEditor.h"

#include "base/UnicodeText.h"

#include <QMetaObject>
#include <QPointer>
#include <QVariantMap>

namespace vorrata {

SidebarPlaylistEditor::SidebarPlaylistEditor(QObject* parent) : QObject(parent) {}

bool SidebarPlaylistEditor::isSystemPlaylist(const std::string& id) {
    // Searching backwards from position 0 can match only at the start: "auto_top" is a system id,
    // "my_auto_" is not.
    return id.rfind("auto_", 0) == 0;
}

void SidebarPlaylistEditor::setNewName(const QString& text) {
    // Setting the same text is silent, which keeps a field bound both ways from looping.
    if (text != mNewName) {
        mNewName = text;
        emit changed();
    }
}

void SidebarPlaylistEditor::setRenameText(const QString& text) {
    if (text != mRenameText) {
        mRenameText = text;
        emit changed();
    }
}

void SidebarPlaylistEditor::beginNewPlaylist() {
    mNewName.clear();
    mCreating = true;
    emit changed();
    // Focus once the view has made the field.
    QMetaObject::invokeMethod(this, &SidebarPlaylistEditor::focusRequested, Qt::QueuedConnection);
}

void SidebarPlaylistEditor::commitNewPlaylist() {
    // Copied into its own string because mNewName is cleared below.
    const std::string name(trimWhiteSpace(mNewName.toStdString()));
    mCreating = false;
    mNewName.clear();
    emit changed();
    if (name.empty() || !onCreatePlaylist) {
        return;
    }
    // The answer may arrive after the editor is destroyed; the QPointer is null by then and the
    // answer is dropped.
    QPointer<SidebarPlaylistEditor> self(this);
    onCreatePlaylist(name, [self](std::optional<std::string> id) {
        if (self && id && self->onSelectPlaylist) {
            self->onSelectPlaylist(*id);
        }
    });
}

void SidebarPlaylistEditor::cancelNewPlaylist() {
    if (mCreating || !mNewName.isEmpty()) {
        mCreating = false;
        mNewName.clear();
        emit changed();
    }
}

void SidebarPlaylistEditor::newPlaylistFocusLost(bool windowActive) {
    // After a commit mCreating is already false, so the focus lost by the closing field does
    // nothing.
    if (windowActive && mCreating) {
        cancelNewPlaylist();
    }
}

// Beginning a second rename replaces the id and text of the first, which is dropped without being
// committed.
void SidebarPlaylistEditor::beginRename(const QString& id, const QString& currentName) {
    mRenameText = currentName;
    mRenamingId = id;
    emit changed();
    QMetaObject::invokeMethod(this, &SidebarPlaylistEditor::focusRequested, Qt::QueuedConnection);
}

void SidebarPlaylistEditor::commitRename(const QString& currentName) {
    // Id and name are taken before the fields are cleared, since the callback needs both.
    const std::string id = mRenamingId.toStdString();
    const std::string name(trimWhiteSpace(mRenameText.toStdString()));
    mRenamingId.clear();
    mRenameText.clear();
    emit changed();
    // An empty id means no rename was open. Canonical equality treats "é" as one character and "e"
    // plus a combining accent as the same name.
    if (id.empty() || name.empty() || canonicallyEqual(name, currentName.toStdString())) {
        return;
    }
    if (onRenamePlaylist) {
        onRenamePlaylist(id, name);
    }
}

void SidebarPlaylistEditor::cancelRename() {
    if (!mRenamingId.isEmpty() || !mRenameText.isEmpty()) {
        mRenamingId.clear();
        mRenameText.clear();
        emit changed();
    }
}

void SidebarPlaylistEditor::renameFocusLost(const QString& id, bool windowActive) {
    // If A's rename gave way to B's, a late focus loss for A finds B in mRenamingId and leaves it
    // open.
    if (windowActive && !id.isEmpty() && mRenamingId == id) {
        cancelRename();
    }
}

QVariantList SidebarPlaylistEditor::menuEntries(const QString& id, const QString& name) {
    Q_UNUSED(name);
    if (isSystemPlaylist(id.toStdString())) {
        return {};
    }
    return {QVariantMap{{QStringLiteral("title"), tr("Rename Playlist")}},
            QVariantMap{{QStringLiteral("title"), tr("Archive Playlist")}}};
}

void SidebarPlaylistEditor::chooseMenuEntry(const QString& id, const QString& name, int index) {
    if (isSystemPlaylist(id.toStdString())) {
        return;
    }
    // The indices follow the order of the list built in menuEntries; any other index does nothing.
    if (index == 0) {
        beginRename(id, name);
    } else if (index == 1 && onDeletePlaylist) {
        onDeletePlaylist(id.toStdString());
    }
}

} // namespace vorrata
