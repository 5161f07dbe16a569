import QtQuick
import Vorrata

// The window's black ground: fills whatever it is anchored to, behind the content.
Rectangle {
    color: Theme.background
}
