import Vorrata
import Vorrata.App

DevicesScreen {
    devices: Devices
    onSelectDevice: (id) => WindowState.select(Destination.Device, id)
}
