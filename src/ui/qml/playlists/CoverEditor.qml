import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// The playlist cover editor inside the details sheet: the live preview with the title placed
// by dragging, the title's font, colour, shadow, width, line height and alignment, and the
// background's crop mode. Every rule is the editor model's; it writes the sheet's fields.
Item {
    id: root

    property QtObject details
    property string playlistName
    readonly property alias editor: coverModel
    readonly property alias chooser: chooser
    signal done()

    implicitWidth: 340
    implicitHeight: editing.visible ? editing.implicitHeight : cropping.implicitHeight

    CoverEditorModel {
        id: coverModel
        details: root.details
    }
    ImageFileChooser {
        id: chooser
        objectName: "chooser"
        Component.onCompleted: if (coverModel.chooser === null) coverModel.chooser = chooser
    }

    component EditorLabel: Text {
        textFormat: Text.PlainText
        font: Fonts.font(Fonts.LabelMedium)
        color: Theme.textSecondary
    }
    component Pill: AbstractButton {
        id: pill
        property bool primary: false
        focusPolicy: Qt.NoFocus
        leftPadding: 18
        rightPadding: 18
        topPadding: 7
        bottomPadding: 7
        opacity: enabled ? 1 : 0.5
        contentItem: Text {
            text: pill.text
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.LabelLarge)
            color: pill.primary ? Theme.onAccent : Theme.textPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: height / 2
            color: pill.primary ? Env.accentColor : "transparent"
            border.width: pill.primary ? 0 : 1
            border.color: Theme.border
        }
    }

    // Editing mode.
    Column {
        id: editing
        objectName: "editingMode"
        width: 340
        spacing: 16
        visible: !coverModel.isCropping

        Item {
            id: preview
            objectName: "preview"
            width: coverModel.previewSide
            height: coverModel.previewSide
            anchors.horizontalCenter: parent.horizontalCenter

            PlaylistCoverView {
                objectName: "coverView"
                visible: coverModel.hasBackground
                playlist: coverModel.preview
                size: coverModel.previewSide
            }
            Rectangle {
                objectName: "placeholder"
                visible: !coverModel.hasBackground
                anchors.fill: parent
                radius: 10
                color: Theme.fieldFill
                Column {
                    anchors.centerIn: parent
                    spacing: 8
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "photo"
                        size: 44
                        color: Theme.textSecondary
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Drop or click to select background"
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.BodyMedium)
                        color: Theme.textSecondary
                    }
                }
            }
            Rectangle {
                objectName: "previewBorder"
                anchors.fill: parent
                radius: 10
                color: "transparent"
                border.width: coverModel.dropTargeted ? 2 : 1
                border.color: coverModel.dropTargeted ? Env.accentColor : Theme.border
            }
            ImageDropArea {
                objectName: "dropArea"
                anchors.fill: parent
                target: coverModel
            }
            TapHandler {
                objectName: "previewTap"
                onTapped: coverModel.chooseImage()
            }
            DragHandler {
                objectName: "titleDrag"
                target: null
                dragThreshold: 4
                // The pointer's own place, no grab offset; Alt read at every update.
                onCentroidChanged: if (active) coverModel.dragTitle(centroid.position.x,
                                                                  centroid.position.y,
                                                                  (centroid.modifiers & Qt.AltModifier) !== 0)
                onActiveChanged: if (active) coverModel.dragTitle(centroid.position.x,
                                                               centroid.position.y,
                                                               (centroid.modifiers & Qt.AltModifier) !== 0)
            }
            HoverHandler { id: previewHover }
            ToolTip.visible: previewHover.hovered
            ToolTip.delay: 800
            ToolTip.text: coverModel.tooltip
        }

        Column {
            width: parent.width
            spacing: 12
            Row {
                width: parent.width
                spacing: 12
                EditorLabel { text: "Font"; anchors.verticalCenter: parent.verticalCenter }
                ComboBox {
                    id: fontPicker
                    objectName: "fontPicker"
                    width: 140
                    model: coverModel.fontNames
                    currentIndex: coverModel.fontNames.indexOf(coverModel.selectedFont)
                    displayText: currentIndex >= 0 ? currentText : ""
                    onActivated: (index) => coverModel.pickFont(coverModel.fontNames[index])
                    // The window's dark look, not the light one of the stock control.
                    font: Fonts.font(Fonts.BodyMedium)
                    leftPadding: 12
                    rightPadding: 28
                    contentItem: Text {
                        text: fontPicker.displayText
                        textFormat: Text.PlainText
                        font: fontPicker.font
                        color: Theme.textPrimary
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    indicator: Icon {
                        x: fontPicker.width - width - 10
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.right"
                        size: 11
                        rotation: 90
                        color: Theme.textSecondary
                    }
                    background: Rectangle {
                        implicitHeight: 30
                        radius: 8
                        color: fontPicker.hovered || fontPicker.pressed ? Theme.hoverFill : Theme.fieldFill
                        border.width: 1
                        border.color: fontPicker.visualFocus ? Env.accentColor : Theme.border
                    }
                    delegate: ItemDelegate {
                        required property string modelData
                        required property int index
                        width: fontPicker.width
                        highlighted: fontPicker.highlightedIndex === index
                        contentItem: Text {
                            text: parent.modelData
                            textFormat: Text.PlainText
                            font: fontPicker.font
                            color: parent.index === fontPicker.currentIndex ? Env.accentColor
                                                                            : Theme.textPrimary
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                        background: Rectangle {
                            color: parent.highlighted ? Theme.hoverFill : "transparent"
                        }
                    }
                    popup: Popup {
                        y: fontPicker.height + 4
                        width: fontPicker.width
                        implicitHeight: Math.min(contentItem.implicitHeight + 8, 320)
                        padding: 4
                        contentItem: ListView {
                            clip: true
                            implicitHeight: contentHeight
                            model: fontPicker.popup.visible ? fontPicker.delegateModel : null
                            currentIndex: fontPicker.highlightedIndex
                            ScrollBar.vertical: OverlayScrollBar {}
                        }
                        background: Rectangle {
                            radius: 8
                            color: Theme.sheetFill
                            border.width: 1
                            border.color: Theme.border
                        }
                    }
                }
                Item {
                    width: Math.max(0, parent.width - 3 * parent.spacing - 30 - fontPicker.width
                                        - shadowBox.implicitWidth)
                    height: 1
                }
                AccentCheckboxToggle {
                    id: shadowBox
                    objectName: "shadowBox"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Shadow"
                    checked: coverModel.shadow
                    onToggled: (on) => coverModel.shadow = on
                }
            }
            Row {
                spacing: 8
                Repeater {
                    model: coverModel.swatchHexes
                    delegate: Rectangle {
                        required property string modelData
                        objectName: "swatch" + modelData
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 22
                        radius: 11
                        color: modelData
                        readonly property bool selected: {
                            coverModel.colorText; // re-read on every change of the colour
                            return coverModel.isSwatchSelected(modelData)
                        }
                        border.width: selected ? 2 : 1
                        border.color: selected ? Env.accentColor : Theme.border
                        TapHandler { onTapped: coverModel.pickSwatch(modelData) }
                        HoverHandler { id: swatchHover }
                        ToolTip.visible: swatchHover.hovered
                        ToolTip.delay: 800
                        ToolTip.text: modelData
                    }
                }
                TextField {
                    objectName: "colorField"
                    width: 104
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 8
                    bottomPadding: 5
                    placeholderText: "#FFFFFF"
                    text: coverModel.colorText
                    font: Fonts.font(Fonts.BodyMedium)
                    color: Theme.textPrimary
                    onTextEdited: coverModel.editColor(text)
                    background: Rectangle {
                        radius: 8
                        color: Theme.fieldFill
                        border.width: 1
                        border.color: Theme.border
                    }
                }
            }
        }

        Column {
            width: parent.width
            spacing: 12
            Row {
                width: parent.width
                spacing: 12
                EditorLabel { text: "Width"; width: 40; anchors.verticalCenter: parent.verticalCenter }
                Slider {
                    objectName: "widthSlider"
                    width: parent.width - 40 - 40 - 2 * parent.spacing
                    from: 0.1
                    to: 1.1
                    value: coverModel.widthPct
                    onMoved: coverModel.widthPct = value
                }
                EditorLabel {
                    objectName: "widthLabel"
                    width: 40
                    horizontalAlignment: Text.AlignRight
                    anchors.verticalCenter: parent.verticalCenter
                    text: coverModel.widthLabel
                }
            }
            Row {
                width: parent.width
                spacing: 12
                EditorLabel { text: "Line"; width: 40; anchors.verticalCenter: parent.verticalCenter }
                Slider {
                    objectName: "lineSlider"
                    width: parent.width - 40 - 40 - 2 * parent.spacing
                    from: 0.3
                    to: 2.5
                    value: coverModel.lineHeight
                    onMoved: coverModel.lineHeight = value
                }
                EditorLabel {
                    objectName: "lineHeightButton"
                    width: 40
                    horizontalAlignment: Text.AlignRight
                    anchors.verticalCenter: parent.verticalCenter
                    text: coverModel.lineHeightLabel
                    TapHandler { onTapped: coverModel.resetLineHeight() }
                    HoverHandler { id: lineHover }
                    ToolTip.visible: lineHover.hovered
                    ToolTip.delay: 800
                    ToolTip.text: "Reset to 1.00"
                }
            }
            Row {
                spacing: 12
                EditorLabel { text: "Align"; width: 40; anchors.verticalCenter: parent.verticalCenter }
                Row {
                    spacing: 8
                    Repeater {
                        model: [
                            { symbol: "text.alignleft", value: CoverEditorModel.Leading },
                            { symbol: "text.aligncenter", value: CoverEditorModel.Center },
                            { symbol: "text.alignright", value: CoverEditorModel.Trailing }
                        ]
                        delegate: Rectangle {
                            required property var modelData
                            readonly property bool current: coverModel.align === modelData.value
                            objectName: modelData.symbol
                            width: 30
                            height: 26
                            radius: 7
                            color: Theme.fieldFill
                            border.width: current ? 2 : 1
                            border.color: current ? Env.accentColor : Theme.border
                            Icon {
                                anchors.centerIn: parent
                                name: modelData.symbol
                                size: 14
                                color: parent.current ? Env.accentColor : Theme.textSecondary
                            }
                            TapHandler { onTapped: coverModel.align = modelData.value }
                        }
                    }
                }
            }
        }

        Row {
            spacing: 10
            Pill {
                objectName: "removeCoverButton"
                visible: coverModel.showsRemoveCover
                text: "Remove Cover"
                onClicked: coverModel.removeCover()
            }
            Pill {
                objectName: "recropButton"
                visible: coverModel.showsRecrop
                text: "Re-crop"
                onClicked: coverModel.recrop()
            }
        }
    }

    // Crop mode.
    Column {
        id: cropping
        objectName: "cropMode"
        width: 340
        spacing: 16
        visible: coverModel.isCropping

        CoverCropView {
            id: cropSquare
            objectName: "cropSquare"
            anchors.horizontalCenter: parent.horizontalCenter
            width: coverModel.previewSide
            height: coverModel.previewSide
            editor: coverModel

            Rectangle {
                anchors.fill: parent
                radius: 10
                color: "transparent"
                border.width: 1
                border.color: Theme.border
            }
            ImageDropArea {
                // Takes no drops while cropping: the model refuses them.
                anchors.fill: parent
                target: coverModel
            }
            DragHandler {
                objectName: "panDrag"
                target: null
                dragThreshold: 10
                onTranslationChanged: if (active) coverModel.panBy(translation.x, translation.y)
                onActiveChanged: if (!active) coverModel.panEnded()
            }
            PinchHandler {
                objectName: "pinch"
                target: null
                minimumPointCount: 2
                // Steps of 0.01, as the magnification gesture reports them.
                onActiveScaleChanged: if (active) coverModel.pinchBy(Math.round(activeScale * 100) / 100)
                onActiveChanged: if (!active) coverModel.pinchEnded()
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            width: coverModel.previewSide
            spacing: 12
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "minus.magnifyingglass"
                size: 16
                color: Theme.textSecondary
            }
            Slider {
                objectName: "zoomSlider"
                width: parent.width - 2 * 16 - 2 * parent.spacing
                from: 1
                to: 5
                value: coverModel.zoom
                onMoved: coverModel.setZoom(value)
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "plus.magnifyingglass"
                size: 16
                color: Theme.textSecondary
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 20
            spacing: 10
            Pill {
                objectName: "cancelCropButton"
                text: "Cancel"
                onClicked: coverModel.cancelCrop()
            }
            Pill {
                objectName: "applyCropButton"
                primary: true
                text: "Apply Crop"
                enabled: !coverModel.applying
                onClicked: coverModel.applyCrop()
            }
        }
    }
}
