#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vorrata {

/**
 * The sidebar's destinations, as QML names them (`Destination.Songs`). The cases keep their
 * order: it is the order hashes take them in.
 */
namespace Destination {
Q_NAMESPACE
QML_ELEMENT

enum class Kind {
    RecentlyPlayed,
    Artists,
    Albums,
    Songs,
    Wishlist,
    Settings,
    Playlist,
    Archived,
    Devices,
    Device
};
Q_ENUM_NS(Kind)

/** The case for a number a view passed; none for one no case has. */
[[nodiscard]] std::optional<Kind> fromValue(int value) noexcept;
} // namespace Destination

/** The screens the browse column's root shows (`RootScreen.LibraryUnavailable`). */
namespace RootScreen {
Q_NAMESPACE
QML_ELEMENT

enum class Kind {
    RecentlyPlayed,
    Artists,
    Albums,
    Songs,
    Wishlist,
    Settings,
    PlaylistDetail,
    Archived,
    Devices,
    DeviceSettings,
    LibraryUnavailable,
    PlaylistUnavailable
};
Q_ENUM_NS(Kind)

/** The screen a destination shows while the library reads and its item exists. */
[[nodiscard]] Kind of(Destination::Kind destination) noexcept;
/** The QML file the browse column loads for the screen, in the module's resources. */
[[nodiscard]] QUrl url(Kind screen);
} // namespace RootScreen

/** The pages pushed over a root screen (`PushedPage.Playlist`). */
namespace PushedPage {
Q_NAMESPACE
QML_ELEMENT

enum class Kind { Album, Artist, Playlist, AllPlaylists };
Q_ENUM_NS(Kind)

/** The case for a number a view passed; none for one no case has. */
[[nodiscard]] std::optional<Kind> fromValue(int value) noexcept;
/** The QML file the browse column pushes for the page, in the module's resources. */
[[nodiscard]] QUrl url(Kind page);
/** The page's property that takes the opened item's id; none for a page without one. */
[[nodiscard]] const char* idProperty(Kind page) noexcept;
/** Whether the page lists songs of its own, over which the spotlight search is offered. */
[[nodiscard]] bool offersSpotlight(Kind page) noexcept;
} // namespace PushedPage

} // namespace vorrata
