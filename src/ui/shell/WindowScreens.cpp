/*
 * Turns the window's destinations and pushed pages into what the browse column loads. A number
 * from a view is checked against the enum's cases, a destination is mapped to its root screen, and
 * a screen or page to a QML file in the module's resources. The page kind also decides which
 * property takes the item's id and whether the spotlight is offered. The functions keep no state,
 * so they can be called in any order.
 */
#include "ui/shell/WindowScreens.h"

#include <QMetaEnum>

namespace vorrata {

namespace {

// Asks Qt's meta-object for the value's name, so Kind must be registered with Q_ENUM_NS. The check
// comes before the cast because a cast alone would accept any int: 10 is past the last Destination
// case and gives none.
template <typename Kind> std::optional<Kind> caseOf(int value) noexcept {
    if (QMetaEnum::fromType<Kind>().valueToKey(value) == nullptr) {
        return std::nullopt;
    }
    return static_cast<Kind>(value);
}

// The module's files, as the browse column loads them.
QUrl moduleFile(const char* path) {
    return QUrl(QStringLiteral("qrc:/Vorrata/qml/") + QLatin1String(path));
}

} // namespace

std::optional<Destination::Kind> Destination::fromValue(int value) noexcept {
    return caseOf<Kind>(value);
}

// Switches without a default: a case added to an enum and left out here is a compiler warning.

RootScreen::Kind RootScreen::of(Destination::Kind destination) noexcept {
    using D = Destination::Kind;
    // Mapped case by case, so neither enum depends on the other's order. The two unavailable
    // screens are never returned here, as they depend on the library's state and not on the
    // destination.
    switch (destination) {
    case D::RecentlyPlayed:
        return Kind::RecentlyPlayed;
    case D::Artists:
        return Kind::Artists;
    case D::Albums:
        return Kind::Albums;
    case D::Songs:
        return Kind::Songs;
    case D::Wishlist:
        return Kind::Wishlist;
    case D::Settings:
        return Kind::Settings;
    case D::Playlist:
        return Kind::PlaylistDetail;
    case D::Archived:
        return Kind::Archived;
    case D::Devices:
        return Kind::Devices;
    case D::Device:
        return Kind::DeviceSettings;
    }
    // Reached only by a value outside the enum, such as an unchecked cast.
    return Kind::RecentlyPlayed;
}

QUrl RootScreen::url(Kind screen) {
    switch (screen) {
    case Kind::RecentlyPlayed:
        return moduleFile("shell/routes/RecentsRoute.qml");
    case Kind::Artists:
        return moduleFile("shell/routes/ArtistsRoute.qml");
    case Kind::Albums:
        return moduleFile("shell/routes/AlbumsRoute.qml");
    case Kind::Songs:
        return moduleFile("shell/routes/SongsRoute.qml");
    case Kind::Wishlist:
        return moduleFile("shell/routes/WishlistRoute.qml");
    case Kind::Settings:
        return moduleFile("settings/SettingsScreen.qml");
    case Kind::PlaylistDetail:
        return moduleFile("shell/routes/SelectedPlaylistRoute.qml");
    case Kind::Archived:
        return moduleFile("shell/routes/ArchivedRoute.qml");
    case Kind::Devices:
        return moduleFile("shell/routes/DevicesRoute.qml");
    case Kind::DeviceSettings:
        return moduleFile("shell/routes/DeviceRoute.qml");
    case Kind::LibraryUnavailable:
        return moduleFile("shell/routes/LibraryUnavailableRoute.qml");
    case Kind::PlaylistUnavailable:
        return moduleFile("shell/routes/PlaylistUnavailableRoute.qml");
    }
    // An empty URL, for a value no case has.
    return {};
}

std::optional<PushedPage::Kind> PushedPage::fromValue(int value) noexcept {
    return caseOf<Kind>(value);
}

QUrl PushedPage::url(Kind page) {
    switch (page) {
    case Kind::Album:
        return moduleFile("shell/routes/AlbumPageRoute.qml");
    case Kind::Artist:
        return moduleFile("shell/routes/ArtistPageRoute.qml");
    case Kind::Playlist:
        return moduleFile("shell/routes/PlaylistPageRoute.qml");
    case Kind::AllPlaylists:
        return moduleFile("shell/routes/AllPlaylistsRoute.qml");
    }
    return {};
}

const char* PushedPage::idProperty(Kind page) noexcept {
    switch (page) {
    case Kind::Album:
        return "albumId";
    case Kind::Artist:
        return "artistId";
    case Kind::Playlist:
        return "playlistId";
    case Kind::AllPlaylists:
        // A page without an id has no property to set, so callers must test for null before using
        // the name.
        return nullptr;
    }
    return nullptr;
}

bool PushedPage::offersSpotlight(Kind page) noexcept {
    switch (page) {
    case Kind::Album:
    case Kind::Artist:
    case Kind::Playlist:
        return true;
    case Kind::AllPlaylists:
        return false;
    }
    return false;
}

} // namespace vorrata
