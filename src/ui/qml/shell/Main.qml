import QtQuick
import QtQuick.Controls.Basic

ApplicationWindow {
    id: window

    width: 1360
    height: 740
    minimumWidth: 1100
    minimumHeight: 740
    visible: true
    title: "Vorrata"
    color: "#0B0B10"
}
