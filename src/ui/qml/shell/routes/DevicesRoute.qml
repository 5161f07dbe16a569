import Vorrata
import Vorrata.App

DevicesScreen {
    devices: Devices
    onSelectDevice: (id) => WindowState.selectNamed("device", id)
}
