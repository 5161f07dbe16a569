#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>

namespace vorrata {

/**
 * The sidebar's playlist naming: the new-playlist field at the top of the list and the rename
 * field that takes a row's place, each confirmed with Return and closed by Escape or by losing
 * the keyboard focus. Names are trimmed of white space and line breaks; a blank name creates
 * and renames nothing, and a rename to a canonically equal name is no rename. The system
 * playlists ("auto_" ids) have no menu here. Main thread.
 */
class SidebarPlaylistEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool creating READ isCreating NOTIFY changed FINAL)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY changed FINAL)
    Q_PROPERTY(QString renamingId READ renamingId NOTIFY changed FINAL)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY changed FINAL)

public:
    /** Creates a playlist named `name` and later answers its id, or nothing when it failed. */
    using Create = std::function<void(const std::string& name,
                                      std::function<void(std::optional<std::string>)> answer)>;

    explicit SidebarPlaylistEditor(QObject* parent = nullptr);

    // The window's closures and the selection; each may be absent.
    Create onCreatePlaylist;
    std::function<void(const std::string& id)> onDeletePlaylist;
    std::function<void(const std::string& id, const std::string& name)> onRenamePlaylist;
    /** Opens the new playlist once its creation answered its id. */
    std::function<void(const std::string& id)> onSelectPlaylist;

    [[nodiscard]] bool isCreating() const noexcept { return mCreating; }
    [[nodiscard]] QString newName() const { return mNewName; }
    [[nodiscard]] QString renamingId() const { return mRenamingId; }
    [[nodiscard]] QString renameText() const { return mRenameText; }
    void setNewName(const QString& text);
    void setRenameText(const QString& text);

    /** The header's plus: an empty field at the top (emptied again when already open). */
    Q_INVOKABLE void beginNewPlaylist();
    /** Return: closes the field, then creates the trimmed name unless it is blank. */
    Q_INVOKABLE void commitNewPlaylist();
    /** Escape. */
    Q_INVOKABLE void cancelNewPlaylist();
    /**
     * The field lost the keyboard focus. It closes only while the window is active: switching
     * to another window keeps what was typed.
     */
    Q_INVOKABLE void newPlaylistFocusLost(bool windowActive);

    /** "Rename Playlist": the row turns into a field holding the current name. */
    Q_INVOKABLE void beginRename(const QString& id, const QString& currentName);
    /** Return: closes the field, then renames when the trimmed text is a new, non-blank name. */
    Q_INVOKABLE void commitRename(const QString& currentName);
    Q_INVOKABLE void cancelRename();
    /** The rename field of playlist `id` lost the focus; a rename begun since is left alone. */
    Q_INVOKABLE void renameFocusLost(const QString& id, bool windowActive);

    /**
     * The row's right-click menu as NeonMenuEntry maps: none for a system playlist, else
     * "Rename Playlist" and "Archive Playlist".
     */
    Q_INVOKABLE QVariantList menuEntries(const QString& id, const QString& name);
    /** Runs menu entry `index` of menuEntries(id, name). */
    Q_INVOKABLE void chooseMenuEntry(const QString& id, const QString& name, int index);

    [[nodiscard]] static bool isSystemPlaylist(const std::string& id);

signals:
    void changed();
    /** Asks the view to give the open field the keyboard focus (after it exists). */
    void focusRequested();

private:
    bool mCreating = false;
    QString mNewName;
    QString mRenamingId;
    QString mRenameText;
};

} // namespace vorrata
