#pragma once

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Track.h"
#include "ui/shell/AlbumInfoModel.h"
#include "ui/shell/RemovalModel.h"
#include "ui/shell/WindowScreens.h"
#include "ui/sharing/ShareLinkModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryModel;

/** The window's destination as the sidebar chose it; `id` only for a playlist or a device. */
struct SidebarItem {
    using Kind = Destination::Kind;
    Kind kind = Kind::RecentlyPlayed;
    std::string id;

    /** Whether the case carries an id (a playlist, a device). */
    [[nodiscard]] static constexpr bool carriesId(Kind kind) noexcept {
        return kind == Kind::Playlist || kind == Kind::Device;
    }
    /** Same case and, for a playlist or a device, the same id. */
    friend bool operator==(const SidebarItem& a, const SidebarItem& b) noexcept {
        return a.kind == b.kind && (!carriesId(a.kind) || a.id == b.id);
    }
    /** The case's position first, then the id for the two cases that carry one. */
    [[nodiscard]] size_t hash() const noexcept;

    /** The kind's name in logs and the shots' routes ("recentlyPlayed", "playlist" ...). */
    [[nodiscard]] static const char* kindName(Kind kind) noexcept;
};

[[nodiscard]] inline size_t qHash(const SidebarItem& item, size_t seed = 0) noexcept {
    return item.hash() ^ seed;
}

/** One page pushed over the browse column's root screen. */
struct BrowsePage {
    using Kind = PushedPage::Kind;
    Kind kind = Kind::Album;
    std::string id;    // empty for AllPlaylists
    std::string title; // the album's, artist's or playlist's name as it was opened

    friend bool operator==(const BrowsePage&, const BrowsePage&) = default;
};

/** What a window asks of the library it shows. Main thread. */
struct WindowLibrary {
    /** The album's title when the library has an album with the id. */
    std::function<std::optional<std::string>(const std::string&)> albumTitle;
    std::function<std::optional<std::string>(const std::string&)> artistName;
    /** The active playlist's name; none for an archived or removed one. */
    std::function<std::optional<std::string>(const std::string&)> playlistName;
    /** The message of the last failed reload; none while the library reads. */
    std::function<std::optional<std::string>()> loadError;
    /** The library's values by id, for the window's requests. */
    std::function<std::optional<Album>(const std::string&)> album;
    std::function<std::optional<Artist>(const std::string&)> artist;
    std::function<std::optional<Track>(const std::string&)> track;

    /** Every lookup, over the lists `library` publishes; `library` must outlive them. */
    [[nodiscard]] static WindowLibrary over(const LibraryModel& library);
};

/**
 * The state one window keeps: the sidebar selection, the stack of pages over the browse
 * column, which root screen the selection shows, and whether a card blocks the sidebar and
 * the now-playing panel. Nothing here is saved. Main thread only.
 */
class WindowContext final : public QObject {
    Q_OBJECT
    Q_PROPERTY(vorrata::Destination::Kind selectionKind READ selectionKind NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionId READ selectionId NOTIFY selectionChanged)
    Q_PROPERTY(vorrata::RootScreen::Kind screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(QUrl screenUrl READ screenUrl NOTIFY screenChanged)
    Q_PROPERTY(QString unavailableMessage READ unavailableMessage NOTIFY screenChanged)
    Q_PROPERTY(QVariantList path READ pathForView NOTIFY pathChanged)
    Q_PROPERTY(bool isSpotlightOffered READ isSpotlightOffered NOTIFY pathChanged)
    Q_PROPERTY(bool isCardShown READ isCardShown NOTIFY isCardShownChanged)
    Q_PROPERTY(bool canActivateSearch READ canActivateSearch NOTIFY canActivateSearchChanged)
    Q_PROPERTY(vorrata::RemovalModel* removal READ removal CONSTANT)
    Q_PROPERTY(vorrata::AlbumInfoModel* albumInfo READ albumInfo CONSTANT)
    Q_PROPERTY(vorrata::ShareLinkModel* shareLink READ shareLink CONSTANT)

public:
    explicit WindowContext(WindowLibrary library, QObject* parent = nullptr);

    [[nodiscard]] const SidebarItem& selection() const noexcept { return mSelection; }
    [[nodiscard]] const std::vector<BrowsePage>& path() const noexcept { return mPath; }
    [[nodiscard]] Destination::Kind selectionKind() const noexcept { return mSelection.kind; }
    [[nodiscard]] QString selectionId() const;
    /**
     * The root screen for the selection: LibraryUnavailable while the library cannot be read
     * (Settings stays reachable), PlaylistUnavailable for a playlist no longer active, else
     * the selection's own screen.
     */
    [[nodiscard]] RootScreen::Kind screen() const noexcept { return mScreen; }
    /** The file the browse column loads for `screen()`. */
    [[nodiscard]] QUrl screenUrl() const { return RootScreen::url(mScreen); }
    /** The load error shown by the library-unavailable state. */
    [[nodiscard]] QString unavailableMessage() const { return mUnavailableMessage; }
    /**
     * The pages for the browse column: each page's `kind`, `id`, `title`, the `url` it loads
     * and the `properties` it is pushed with.
     */
    [[nodiscard]] QVariantList pathForView() const;
    /** Whether the top page lists songs of its own, so the spotlight search is offered. */
    [[nodiscard]] bool isSpotlightOffered() const noexcept;
    [[nodiscard]] bool isCardShown() const noexcept { return mShareCard || mAddLinkCard; }

    /** The sidebar's choice: the path empties first, also when the same item is chosen again. */
    void select(const SidebarItem& selection);
    /**
     * A view's choice: `select` with `id` for a playlist or a device. A kind no case has is
     * logged and ignored.
     */
    Q_INVOKABLE void select(vorrata::Destination::Kind kind, const QString& id = {});
    /** Pushes a page; an album, artist or playlist the library does not know is ignored. */
    void push(BrowsePage page);
    /** A view's push: `push` with `id`; a kind no case has is logged and ignored. */
    Q_INVOKABLE void push(vorrata::PushedPage::Kind kind, const QString& id = {});
    /** Closes the top page; nothing when the path is empty. */
    Q_INVOKABLE void pop();
    Q_INVOKABLE void openAlbum(const QString& id);
    /**
     * An album page on screen followed its songs from `from` to `to` (a rename gives the album
     * a new id): the path's pages of `from` open `to` when the stack is built again. The page
     * shows it already, so the stack is not rebuilt.
     */
    void followAlbum(const std::string& from, const std::string& to);
    Q_INVOKABLE void openArtist(const QString& id);
    /** The sidebar deletes a playlist: leaves it first when it is on screen, then deletes. */
    Q_INVOKABLE void deletePlaylist(const QString& id);
    /** The "Archived Playlists" command. */
    Q_INVOKABLE void showArchivedPlaylists();
    /** The focused screen's search action, run by the Find command; none: nothing. */
    Q_INVOKABLE void activateSearch();
    /** Whether a screen offers a search action (the Find command is enabled). */
    [[nodiscard]] bool canActivateSearch() const noexcept;
    /** The screen's own action; an empty function withdraws it. */
    void setSearchAction(std::function<void()> action);
    /**
     * A view with a search field offers it: Find calls the view's `activateSearch()`. The
     * offer ends when the view goes away or withdraws it; a later offer replaces it.
     */
    Q_INVOKABLE void offerSearch(QObject* view);
    /** Ends `view`'s offer; another view's offer stays. */
    Q_INVOKABLE void withdrawSearch(QObject* view);

    /** The window's requests: a removal, an album's info, a share (which shows its card). */
    [[nodiscard]] RemovalModel* removal() noexcept { return &mRemoval; }
    [[nodiscard]] AlbumInfoModel* albumInfo() noexcept { return &mAlbumInfo; }
    [[nodiscard]] ShareLinkModel* shareLink() noexcept { return &mShareLink; }

    /**
     * A song's info and the bulk edit of several songs: the window's track sheets answer
     * these; nothing shows until one listens.
     */
    Q_INVOKABLE void requestTrackInfo(const QString& songId);
    Q_INVOKABLE void requestTracksEdit(const QStringList& songIds);

    void setShareCardShown(bool shown);
    void setAddLinkCardShown(bool shown);

    /** Reads the library again (after a reload or a failed one) and updates the screen. */
    Q_INVOKABLE void libraryChanged();

    /** Deletes the playlist in the library (its model's task). */
    std::function<void(const std::string&)> onDeletePlaylist;
signals:
    void selectionChanged();
    void screenChanged();
    void pathChanged();
    void isCardShownChanged();
    void canActivateSearchChanged();
    void trackInfoRequested(const QString& songId);
    void tracksEditRequested(const QStringList& songIds);

private:
    void updateScreen();
    void setPath(std::vector<BrowsePage> path);

    WindowLibrary mLibrary;
    SidebarItem mSelection;
    std::vector<BrowsePage> mPath;
    RootScreen::Kind mScreen = RootScreen::Kind::RecentlyPlayed;
    QString mUnavailableMessage;
    bool mShareCard = false;
    bool mAddLinkCard = false;
    std::function<void()> mSearchAction;
    QPointer<QObject> mSearchView;
    QMetaObject::Connection mSearchViewGone;
    RemovalModel mRemoval;
    AlbumInfoModel mAlbumInfo;
    ShareLinkModel mShareLink;
};

} // namespace vorrata

template <> struct std::hash<vorrata::SidebarItem> {
    size_t operator()(const vorrata::SidebarItem& item) const noexcept { return item.hash(); }
};
