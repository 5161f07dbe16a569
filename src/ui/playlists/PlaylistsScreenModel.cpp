#include "ui/playlists/PlaylistsScreenModel.h"

#include "library/SearchFolding.h"
#include "ui/playlists/PlaylistVariant.h"
#include "ui/shell/LibraryModel.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vorrata {

namespace {

// Spaces (Zs) and tabs around the filter do not count; line breaks do.
std::string_view trimSpacesAndTabsOf(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    const auto blank = [](UChar32 c) {
        return c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR);
    };
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (!blank(c)) {
            break;
        }
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (!blank(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

} // namespace

PlaylistsScreenModel::PlaylistsScreenModel(QObject* parent) : QObject(parent) {}

QObject* PlaylistsScreenModel::library() const {
    return mLibrary.data();
}

void PlaylistsScreenModel::setLibrary(QObject* library) {
    auto* model = qobject_cast<LibraryModel*>(library);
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

std::vector<const Playlist*> PlaylistsScreenModel::filter(const std::vector<Playlist>& playlists,
                                                          std::string_view search) {
    const std::string folded = SearchFolding::fold(trimSpacesAndTabsOf(search));
    std::vector<const Playlist*> shown;
    for (const Playlist& playlist : playlists) {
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
        list.append(PlaylistVariant::toMap(*playlist));
    }
    return list;
}

int PlaylistsScreenModel::count() const {
    return mLibrary ? static_cast<int>(filter(mLibrary->playlists(), mSearch.toStdString()).size())
                    : 0;
}

bool PlaylistsScreenModel::showsEmptyState() const {
    return mLibrary && mLibrary->hasLoaded() && mLibrary->playlists().empty();
}

} // namespace vorrata
