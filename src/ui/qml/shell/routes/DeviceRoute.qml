import Vorrata
import Vorrata.App

// One page for every device: choosing another phone keeps the page and loads that phone.
DeviceSettingsScreen {
    devices: Devices
    deviceId: WindowState.selectionId
    onBack: WindowState.select(Destination.Devices, "")
}
