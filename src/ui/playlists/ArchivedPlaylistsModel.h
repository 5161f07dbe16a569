#pragma once

#include "ui/library/LibraryEditChain.h"

#include "ui/library/LibraryModel.h"

#include "library/LibraryEdit.h"
#include "library/Playlist.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryModel;

/**
 * The archived playlists screen: its rows (most recently archived first, as the library gives
 * them) with their count and archive date, Restore at once, and Delete Forever after the
 * alert. Each action applies one library edit and then reloads the library. Main thread only.
 */
class ArchivedPlaylistsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LibraryModel* library READ library WRITE setLibrary NOTIFY libraryChanged FINAL)
    Q_PROPERTY(LibraryEditChain* edits READ edits WRITE setEdits NOTIFY editsChanged FINAL)
    /** One map per playlist: the playlist's fields plus "subtitle". */
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged FINAL)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY rowsChanged FINAL)
    /** The playlist whose Delete Forever alert shows; empty when none. */
    Q_PROPERTY(QString pendingId READ pendingId NOTIFY pendingChanged FINAL)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY pendingChanged FINAL)

public:
    /** Applies the edits, then reloads (the library model's, or a test's). */
    using ApplyAndReload = std::function<void(std::vector<LibraryEdit::Change> changes)>;

    explicit ArchivedPlaylistsModel(QObject* parent = nullptr);

    [[nodiscard]] LibraryModel* library() const;
    void setLibrary(LibraryModel* library);
    [[nodiscard]] LibraryEditChain* edits() const;
    void setEdits(LibraryEditChain* edits);
    /** The rows from `playlists` and edits through `apply` (tests). */
    void useList(std::vector<Playlist> playlists, ApplyAndReload apply);

    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] bool isEmpty() const noexcept { return mPlaylists.empty(); }
    [[nodiscard]] QString pendingId() const;
    [[nodiscard]] QString alertMessage() const;

    /** Playlists given as maps (galleries and view tests); edits then only signal. */
    Q_INVOKABLE void showPlaylists(const QVariantList& playlists);
    Q_INVOKABLE void restore(const QString& playlistId);
    /** Shows the alert for the playlist. */
    Q_INVOKABLE void askDeleteForever(const QString& playlistId);
    /** The alert's destructive button: deletes the presented playlist. */
    Q_INVOKABLE void confirmDeleteForever();
    /** The alert closed any other way. */
    Q_INVOKABLE void cancelDeleteForever();

    /**
     * "12 songs · archived Jan 5, 2026": the count, and the archive date in the locale's
     * medium date style when the playlist has one. `locale` is an ICU locale name; empty:
     * the process's locale.
     */
    [[nodiscard]] static std::string subtitle(int64_t trackCount,
                                              std::optional<int64_t> archivedAtMs,
                                              const std::string& locale = {});
    /** “name” will be gone from every device. The songs stay in your library. */
    [[nodiscard]] static std::string alertText(const std::string& name);

signals:
    void libraryChanged();
    void editsChanged();
    void rowsChanged();
    void pendingChanged();
    /** An edit was handed on: "restorePlaylist" or "deletePlaylistForever". */
    void editStarted(const QString& change, const QString& playlistId);

private:
    void apply(std::vector<LibraryEdit::Change> changes);

    QPointer<LibraryModel> mLibrary;
    QPointer<LibraryEditChain> mEdits;
    std::vector<Playlist> mPlaylists;
    ApplyAndReload mApply;
    std::optional<Playlist> mPending;
    QMetaObject::Connection mConnection;
};

} // namespace vorrata
