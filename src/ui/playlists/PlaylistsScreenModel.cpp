/*
 * Filters the library's playlists by the search text, afresh at each read, with no stored result
 * to go stale. The list and the count both go through filter(), so they agree. Changes of the
 * library, its playlists, its loaded state or the search all emit shownChanged, on which QML reads
 * the properties again.
 */
#include "ui/playlists/PlaylistsScreenModel.h"

#include "base/UnicodeText.h"
#include "library/SearchFolding.h"
#include "ui/library/LibraryValues.h"
#include "ui/library/LibraryModel.h"

namespace vorrata {

PlaylistsScreenModel::PlaylistsScreenModel(QObject* parent) : QObject(parent) {}

LibraryModel* PlaylistsScreenModel::library() const {
    return mLibrary.data();
}

void PlaylistsScreenModel::setLibrary(LibraryModel* model) {
    if (model == mLibrary) {
        return;
    }
    disconnect(mPlaylistsConnection);
    disconnect(mLoadedConnection);
    mLibrary = model;
    if (mLibrary) {
        mPlaylistsConnection = connect(mLibrary, &LibraryModel::playlistsChanged, this,
                                       &PlaylistsScreenModel::shownChanged);
        mLoadedConnection = connect(mLibrary, &LibraryModel::hasLoadedChanged, this,
                                    &PlaylistsScreenModel::shownChanged);
    }
    emit libraryChanged();
    emit shownChanged();
}

void PlaylistsScreenModel::setSearch(const QString& search) {
    if (search == mSearch) {
        return;
    }
    mSearch = search;
    emit searchChanged();
    emit shownChanged();
}

// The pointers lead into the vector passed in and hold only while it is unchanged.
std::vector<const Playlist*> PlaylistsScreenModel::filter(const std::vector<Playlist>& playlists,
                                                          std::string_view search) {
    const std::string folded = SearchFolding::fold(trimSpacesAndTabs(search));
    std::vector<const Playlist*> shown;
    for (const Playlist& playlist : playlists) {
        // find() would match an empty text as well; testing it first spares folding every name
        // when there is no search.
        if (folded.empty() ||
            SearchFolding::fold(playlist.name).find(folded) != std::string::npos) {
            shown.push_back(&playlist);
        }
    }
    return shown;
}

QVariantList PlaylistsScreenModel::shown() const {
    QVariantList list;
    if (!mLibrary) {
        return list;
    }
    for (const Playlist* playlist : filter(mLibrary->playlists(), mSearch.toStdString())) {
        list.append(QVariant::fromValue(PlaylistValue(*playlist)));
    }
    return list;
}

int PlaylistsScreenModel::count() const {
    return mLibrary ? static_cast<int>(filter(mLibrary->playlists(), mSearch.toStdString()).size())
                    : 0;
}

bool PlaylistsScreenModel::showsEmptyState() const {
    // Looks at the whole list, not the filtered one, so a search without hits does not count as a
    // library without playlists.
    return mLibrary && mLibrary->hasLoaded() && mLibrary->playlists().empty();
}

} // namespace vorrata
