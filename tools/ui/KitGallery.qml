import QtQuick
import Vorrata

// The kit at a glance, for screenshots: accents, palette roles, surfaces and every symbol on the
// left; text roles, wordmark and console face, the cover faces and the neon pieces on the right.
// Later kit pieces add their sections where a column has room, never over another section.
Item {
    id: gallery

    width: 1360
    height: 900

    readonly property string sample: "Café Ñandú 0123"
    readonly property var coverFaces: [Fonts.Inter, Fonts.OxaniumBold, Fonts.Doto,
                                       Fonts.InstrumentSerif, Fonts.Sharpie]

    component Heading: Text {
        textFormat: Text.PlainText
        color: Env.accentColor
        font: Fonts.font(Fonts.LabelLarge)
    }

    component Caption: Text {
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font: Fonts.font(Fonts.LabelMedium)
    }

    Rectangle {
        color: Theme.background
        anchors.fill: parent
    }

    Row {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 28

        // Left column: accents, palette, surfaces, symbols.
        Column {
            width: 620
            spacing: 14

            Heading { text: "ACCENTS  (" + Env.labelOf(Env.accent) + ")" }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: Env.accents()
                    delegate: Column {
                        required property int modelData
                        spacing: 3
                        Rectangle {
                            width: 60
                            height: 34
                            color: Env.colorOf(parent.modelData)
                            border.width: parent.modelData === Env.accent ? 2 : 0
                            border.color: Theme.textPrimary
                        }
                        Rectangle {
                            width: 60
                            height: 14
                            color: Env.darkShadeOf(parent.modelData)
                        }
                        Caption { text: Env.labelOf(parent.modelData) }
                        Caption {
                            text: Env.colorOf(parent.modelData).toString().toUpperCase()
                            font.pixelSize: 10
                        }
                    }
                }
            }

            Heading { text: "PALETTE ROLES" }
            Grid {
                columns: 4
                columnSpacing: 10
                rowSpacing: 6
                Repeater {
                    model: Theme.roleNames
                    delegate: Row {
                        required property string modelData
                        spacing: 6
                        Rectangle {
                            width: 22
                            height: 22
                            color: Theme.role(parent.modelData)
                            border.width: 1
                            border.color: Theme.divider
                        }
                        Caption {
                            width: 120
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.modelData
                        }
                    }
                }
            }

            Heading { text: "SURFACES" }
            Row {
                spacing: 12
                PanelSurface {
                    width: 140
                    height: 80
                    edge: PanelSurface.Edge.Leading
                    Caption { anchors.centerIn: parent; text: "panel, leading" }
                }
                PanelSurface {
                    width: 140
                    height: 80
                    edge: PanelSurface.Edge.Trailing
                    Caption { anchors.centerIn: parent; text: "panel, trailing" }
                }
                CardSurface {
                    width: 140
                    height: 80
                    cornerRadius: 0
                    Caption { anchors.centerIn: parent; text: "card, radius 0" }
                }
                CardSurface {
                    width: 140
                    height: 80
                    cornerRadius: 12
                    Caption { anchors.centerIn: parent; text: "card, radius 12" }
                }
            }

            Heading { text: "SYMBOLS" }
            // Every symbol: six to a row, so all of them fit above the window's bottom.
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: Icons.names
                    delegate: Column {
                        required property string modelData
                        width: 96
                        spacing: 2
                        Icon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: parent.modelData
                            size: 24
                            color: Env.accentColor
                        }
                        Caption {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            font.pixelSize: 10
                            text: parent.modelData
                        }
                    }
                }
            }
        }

        // Right column: type.
        Column {
            width: 660
            spacing: 10

            Heading { text: "TEXT ROLES" }
            Repeater {
                model: Fonts.roleNames()
                delegate: Row {
                    required property int index
                    required property string modelData
                    spacing: 12
                    Caption {
                        width: 120
                        anchors.baseline: roleText.baseline
                        text: parent.modelData + " " + Fonts.size(parent.index)
                    }
                    Text {
                        id: roleText
                        textFormat: Text.PlainText
                        color: Theme.textPrimary
                        font: Fonts.font(parent.index)
                        text: Fonts.text(gallery.sample, parent.index)
                    }
                }
            }

            Heading { text: "WORDMARK AND CONSOLE" }
            Text {
                textFormat: Text.PlainText
                color: Env.accentColor
                font: Fonts.wordmark
                text: "VORRATA"
            }
            Rectangle {
                width: 420
                height: 34
                radius: 6
                color: Theme.consoleFill
                border.color: Theme.border
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 10
                    textFormat: Text.PlainText
                    color: Theme.textPrimary
                    font: Fonts.mono(13)
                    text: UpdateProgressBar.text(28, 0.42)
                }
            }

            Heading { text: "COVER FACES" }
            Repeater {
                model: gallery.coverFaces
                delegate: Row {
                    required property int modelData
                    spacing: 12
                    Caption {
                        width: 170
                        anchors.baseline: coverText.baseline
                        text: Fonts.faceName(parent.modelData)
                    }
                    Text {
                        id: coverText
                        textFormat: Text.PlainText
                        color: Theme.textPrimary
                        font: Fonts.named(parent.modelData, 26)
                        text: "Summer Mix " + gallery.sample
                    }
                }
            }

            // Neon pieces: glowing text, controls and hover buttons (glow follows --glow).
            Column {
                width: parent.width
                spacing: 10

                Heading { text: "NEON" }
                Row {
                    spacing: 24
                    NeonText { text: "Neon Nights"; role: Fonts.DisplayMedium }
                    NeonText { text: "Café Ñandú"; role: Fonts.TitleLarge; anchors.bottom: parent.bottom }
                }
                Row {
                    spacing: 20
                    NeonText { text: "Glowing body text"; role: Fonts.BodyLarge }
                    NeonText { text: "Label in green"; role: Fonts.LabelLarge; textColor: "#33FF66" }
                    GlowCircleButton { systemImage: "play.fill"; iconOffsetX: 1 }
                    CellMenuButton {}
                }
                Row {
                    spacing: 20
                    AccentSwitchToggle { width: 140; text: "Switch on"; checked: true }
                    AccentSwitchToggle { width: 140; text: "Switch off"; checked: false }
                    AccentCheckboxToggle { text: "Ticked"; checked: true }
                    AccentCheckboxToggle { text: "Empty"; checked: false }
                }
                NeonSlider { width: 400; value: 0.62 }
            }
        }
    }
}
