import QtQuick
import QtQuick.Controls
import Vorrata

// One artist's page: the header, the ALBUMS grid with the year toggle and the SONGS groups.
// The header stands above the scroll region; one list holds every song row (lazily built)
// under its group's header, and the grid and the section titles sit in the list's header.
// The page model holds every rule.
Item {
    id: page

    objectName: "ArtistDetailScreen"
    property string artistId
    property LibraryModel library
    property LibraryEditChain edits
    property MetadataRunner runner
    // The window's open sheets, handed to the artist image sheet.
    property OpenSheets sheets
    property Player player
    property QtObject navigator
    property var actions
    readonly property alias detail: detail
    readonly property alias listView: rows
    readonly property real headerRaise: 16
    signal back()
    signal openAlbum(string id)

    // The artist image sheet, made for each opening from the header's double click.
    property bool editingImage: false
    Loader {
        objectName: "artistImageLoader"
        active: page.editingImage
        sourceComponent: ArtistImageDialog {
            runner: page.runner
            sheets: page.sheets
            artistId: page.artistId
            artistName: detail.artist.name
            imagePath: detail.artist.imagePath
            onDone: page.editingImage = false
        }
    }

    ArtistDetailModel {
        id: detail
        library: page.library
        edits: page.edits
        player: page.player
        navigator: page.navigator
        removal: page.navigator ? page.navigator.removal : null
        shareLink: page.navigator ? page.navigator.shareLink : null
        artistId: page.artistId
    }

    // The header stands above the scroll region; only the sections scroll.
    Row {
        id: headerRow
        objectName: "artistHeaderRow"
        x: 24
        width: parent.width - 48
        spacing: 10
        topPadding: 24 - page.headerRaise
        BackButton {
            objectName: "backButton"
            y: page.headerRaise
            onActivated: page.back()
        }
        DetailHeader {
            id: header
            objectName: "artistHeader"
            width: parent.width - 38
            artPath: detail.artist.imagePath
            title: detail.artist.name
            subtitle: detail.countsLine
            artSize: 180
            shape: ArtworkPicture.Circle
            hasShuffle: detail.canShuffle
            hasShare: detail.canShare
            hasArtDoubleClick: true
            onArtDoubleClicked: page.editingImage = true
            onShuffle: detail.shuffle()
            onShare: detail.shareArtist()
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: (point) => detail.openHeaderMenu(header, point.position)
            }
        }
    }
    ListView {
        id: rows
        objectName: "artistRows"
        // The keys are the list's (RowKeys); a click on a row gives the list them.
        keyNavigationEnabled: false
        activeFocusOnTab: true
        Keys.onPressed: (event) => {
            const page = Math.max(1, Math.floor(rows.height / 48))
            event.accepted = detail.list.pressKey(event.key, event.modifiers, page)
            if (event.accepted && detail.list.currentRow >= 0)
                rows.showRow(detail.list.currentRow)
        }
        // Keeps `row` in view: from then on the list holds where it was put rather than going
        // back to its top as the rows below it take their height.
        function showRow(row) {
            pinnedTop = false
            positionViewAtIndex(row, ListView.Contain)
        }
        TapHandler {
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onPressedChanged: if (pressed) rows.forceActiveFocus()
        }
        anchors.top: headerRow.bottom
        anchors.topMargin: 20
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        leftMargin: 24
        rightMargin: 24
        bottomMargin: 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: OverlayScrollBar {}
        cacheBuffer: 480
        model: detail.list.rows
        // The sections take their height as the reads land; until the user scrolls, the list
        // stays at its top rather than keeping its first row in place.
        property bool pinnedTop: true
        onMovementStarted: pinnedTop = false
        onOriginYChanged: if (pinnedTop) positionViewAtBeginning()
        onContentHeightChanged: if (pinnedTop) positionViewAtBeginning()
        header: Column {
            width: rows.width - 48
            spacing: 24
            // ALBUMS
            Text {
                objectName: "albumsText"
                visible: detail.albumsText !== ""
                width: parent.width
                text: detail.albumsText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Fonts.font(Fonts.BodyLarge)
                color: detail.albumsState === "failed" ? Theme.danger : Theme.textSecondary
            }
            Column {
                visible: detail.albumsState === "ready" && detail.albums.length > 0
                width: parent.width
                spacing: 10
                Row {
                    spacing: 12
                    Text {
                        objectName: "albumsTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "ALBUMS"
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.TitleLarge)
                        color: Theme.textPrimary
                    }
                    Rectangle {
                        id: yearToggle
                        objectName: "yearToggle"
                        width: toggleLabel.implicitWidth + 32
                        height: toggleLabel.implicitHeight + 16
                        radius: height / 2
                        color: "transparent"
                        border.color: Theme.border
                        border.width: 1
                        Row {
                            id: toggleLabel
                            anchors.centerIn: parent
                            spacing: 6
                            Text {
                                text: "Year"
                                textFormat: Text.PlainText
                                font: Fonts.font(Fonts.LabelLarge)
                                color: Theme.textSecondary
                            }
                            Icon {
                                objectName: "yearArrow"
                                anchors.verticalCenter: parent.verticalCenter
                                name: detail.oldestFirst ? "arrow.up" : "arrow.down"
                                size: 11
                                color: Theme.textSecondary
                            }
                        }
                        HoverHandler { id: toggleHover }
                        ToolTip.visible: toggleHover.hovered
                        ToolTip.text: detail.oldestFirst ? "Sorted oldest to newest"
                                                         : "Sorted newest to oldest"
                        TapHandler { onTapped: detail.oldestFirst = !detail.oldestFirst }
                    }
                }
                BrowseGrid {
                    id: albumGrid
                    objectName: "artistAlbums"
                    width: parent.width
                    minCellWidth: 150
                    columnSpacing: 12
                    rowSpacing: 16
                    cellContentHeight: albumGrid.itemWidth + 52
                    height: Math.ceil(detail.albums.length / Math.max(1, albumGrid.columns))
                            * (cellContentHeight + rowSpacing)
                    view.interactive: false
                    model: detail.albums
                    delegate: Item {
                        required property var modelData
                        AlbumCell {
                            x: -6
                            y: -6
                            album: parent.modelData
                            size: albumGrid.itemWidth
                            showsYear: true
                            actions: page.actions
                            onClicked: page.openAlbum(parent.modelData.id)
                        }
                    }
                }
            }
            // SONGS
            Text {
                objectName: "songsText"
                visible: detail.songsText !== ""
                width: parent.width
                text: detail.songsText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Fonts.font(Fonts.BodyLarge)
                color: detail.songsState === "failed" ? Theme.danger : Theme.textSecondary
            }
            Text {
                objectName: "songsTitle"
                visible: detail.songsState === "ready" && detail.groups.length > 0
                text: "SONGS"
                textFormat: Text.PlainText
                font: Fonts.font(Fonts.TitleLarge)
                color: Theme.textPrimary
            }
        }
        section.property: "group"
        section.criteria: ViewSection.FullString
        section.delegate: Item {
            id: groupHeader
            required property string section
            readonly property var group: detail.groups[Number(section)] || ({})
            width: rows.width - 48
            height: Number(section) === 0 ? 64 : 76
            Row {
                objectName: "groupHeader"
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 10
                spacing: 10
                Artwork {
                    anchors.verticalCenter: parent.verticalCenter
                    path: groupHeader.group.artPath || ""
                    size: 44
                    shape: ArtworkPicture.Square
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        objectName: "groupTitle"
                        width: groupHeader.width - 54
                        text: groupHeader.group.title || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Fonts.font(Fonts.TitleLarge)
                        color: Env.accentColor
                    }
                    Text {
                        text: groupHeader.group.subtitle || ""
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.BodySmall)
                        color: Theme.textSecondary
                    }
                }
            }
        }
        delegate: DetailTrackRows {
            width: rows.width - 48
            list: detail.list
            keysShown: rows.activeFocus && detail.list.currentRow === pageIndex
        }

        Connections {
            target: detail.list
            function onCenterRowRequested(row) { rows.positionViewAtIndex(row, ListView.Center) }
            function onMenuRequested(row) {
                rows.showRow(row)
                const cell = rows.itemAtIndex(row)
                if (cell)
                    detail.list.openMenu(row, cell, Qt.point(48, cell.height - 24), true)
            }
        }
    }
}
