/*
 * Builds the context menus of albums and artists as plain lists of entries. Both `build` functions
 * wrap their callbacks with `entry`, which copies the item and the callback, so a menu stays
 * usable after the arguments are gone. The lists vary with `isShareable` and, for albums, with the
 * playlists given.
 */
#include "ui/shell/BrowseMenus.h"

#include "sharing/ShareSubject.h"

#include <QCoreApplication>

namespace vorrata {

namespace {

QString tr(const char* text) {
    // The context is part of the key of each translation: under another name the existing ones
    // would not be found.
    return QCoreApplication::translate("BrowseMenus", text);
}

template <typename Value, typename Action>
NeonMenuEntry entry(const QString& title, const Value& value, const Action& action) {
    return NeonMenuEntry::action(title, true, [value, action] {
        // An empty callback leaves the entry in the menu, but choosing it does nothing.
        if (action) {
            action(value);
        }
    });
}

} // namespace

namespace AlbumMenu {

bool isShareable(const Album& album) {
    return ShareSubject{ShareSubject::Album{album.name, album.artistName, album.trackCount}}
        .isShareable();
}

std::vector<NeonMenuEntry> build(const Album& album, const std::vector<Playlist>& playlists,
                                 const Actions& actions) {
    std::vector<NeonMenuEntry> entries;
    entries.push_back(entry(tr("Play Next"), album, actions.playNext));
    entries.push_back(entry(tr("Add to Queue"), album, actions.addToQueue));
    entries.push_back(entry(tr("Shuffle") + QStringLiteral(" \u201c") +
                                QString::fromStdString(album.name) + QStringLiteral("\u201d"),
                            album, actions.shuffle));
    if (isShareable(album)) {
        entries.push_back(entry(tr("Share\u2026"), album, actions.share));
    }
    entries.push_back(NeonMenuEntry::separator());
    std::vector<NeonMenuEntry> targets;
    for (const Playlist& playlist : playlists) {
        // `rfind` from position 0 tests the prefix only: `auto_recent` is skipped, `my_auto_mix`
        // stays.
        if (playlist.id.rfind("auto_", 0) == 0) {
            continue;
        }
        // `entry` passes on a single value, while this action needs both the album and the
        // playlist's id.
        targets.push_back(
            NeonMenuEntry::action(QString::fromStdString(playlist.name), true,
                                  [album, id = playlist.id, add = actions.addToPlaylist] {
                                      if (add) {
                                          add(album, id);
                                      }
                                  }));
    }
    if (!targets.empty()) {
        // The separator goes in with the submenu; without it, two separators would stand side by
        // side.
        entries.push_back(NeonMenuEntry::submenu(tr("Add to Playlist"), std::move(targets)));
        entries.push_back(NeonMenuEntry::separator());
    }
    entries.push_back(entry(tr("Get Info"), album, actions.getInfo));
    entries.push_back(entry(tr("Get Album Art"), album, actions.getAlbumArt));
    entries.push_back(NeonMenuEntry::separator());
    entries.push_back(entry(tr("Remove from Library"), album, actions.remove));
    return entries;
}

} // namespace AlbumMenu

namespace ArtistMenu {

bool isShareable(const Artist& artist) {
    return ShareSubject{ShareSubject::Artist{artist.name}}.isShareable();
}

std::vector<NeonMenuEntry> build(const Artist& artist, const Actions& actions) {
    std::vector<NeonMenuEntry> entries;
    if (isShareable(artist)) {
        entries.push_back(entry(tr("Share\u2026"), artist, actions.share));
        // Kept inside the branch, so a menu with only the removal does not begin with a separator.
        entries.push_back(NeonMenuEntry::separator());
    }
    entries.push_back(entry(tr("Remove from Library"), artist, actions.remove));
    return entries;
}

} // namespace ArtistMenu
} // namespace vorrata
