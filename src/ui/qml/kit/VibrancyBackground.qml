import QtQuick
import Vorrata

// The translucent side-panel material. Linux has no behind-window material, so this is a flat
// dark fill; it takes no input, so clicks and hovers reach what lies behind it.
Rectangle {
    color: Theme.vibrancyFill
}
