import QtQuick
import Vorrata

// The checkbox glyph alone: a ticked square in the accent, or an empty grey one.
Icon {
    property bool isOn

    name: isOn ? "checkmark.square.fill" : "square"
    size: 15
    color: isOn ? Env.accentColor : Theme.textSecondary
}
