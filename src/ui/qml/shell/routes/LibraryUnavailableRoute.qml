import Vorrata
import Vorrata.App

// In place of any screen but Settings while the library cannot be read.
EmptyStateView {
    objectName: "LibraryUnavailable"
    title: "Library unavailable"
    systemImage: "exclamationmark.triangle"
    message: WindowState.unavailableMessage
    actionTitle: "Add a music folder"
    action: function () { WindowState.select(Destination.Settings, "") }
    secondaryActionTitle: "Retry"
    secondaryAction: function () { Library.startReload() }
}
