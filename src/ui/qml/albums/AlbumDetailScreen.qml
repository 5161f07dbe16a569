import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// One album's page: the back button and the album's header over its songs. The page model
// reads the songs and holds every rule; this file lays them out.
Item {
    id: page

    objectName: "AlbumDetailScreen"
    property string albumId
    property LibraryModel library
    property LibraryEditChain edits
    property Player player
    property QtObject navigator
    readonly property alias detail: detail
    readonly property alias listView: rows
    readonly property real headerRaise: 16
    signal back()

    AlbumDetailModel {
        id: detail
        library: page.library
        edits: page.edits
        player: page.player
        navigator: page.navigator
        removal: page.navigator ? page.navigator.removal : null
        shareLink: page.navigator ? page.navigator.shareLink : null
        albumId: page.albumId
    }

    ListView {
        id: rows
        objectName: "albumRows"
        // The keys are the list's (RowKeys); a click on a row gives the list them.
        keyNavigationEnabled: false
        activeFocusOnTab: true
        Keys.onPressed: (event) => {
            const page = Math.max(1, Math.floor(rows.height / 48))
            event.accepted = detail.list.pressKey(event.key, event.modifiers, page)
            if (event.accepted && detail.list.currentRow >= 0)
                rows.positionViewAtIndex(detail.list.currentRow, ListView.Contain)
        }
        TapHandler {
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onPressedChanged: if (pressed) rows.forceActiveFocus()
        }
        anchors.fill: parent
        leftMargin: 24
        rightMargin: 24
        bottomMargin: 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: OverlayScrollBar {}
        cacheBuffer: 480
        model: detail.list.rows
        header: Column {
            width: rows.width - 48
            spacing: 24
            Row {
                width: parent.width
                spacing: 10
                topPadding: 24 - page.headerRaise
                BackButton {
                    objectName: "backButton"
                    y: page.headerRaise
                    onActivated: page.back()
                }
                DetailHeader {
                    id: header
                    objectName: "albumHeader"
                    width: parent.width - 38
                    artPath: detail.album.artPath
                    title: detail.album.name
                    secondary: detail.album.artistName
                    subtitle: detail.subtitle
                    artSize: 200
                    shape: ArtworkPicture.Square
                    hasPlay: detail.canPlay
                    hasShuffle: detail.canPlay
                    hasInfo: true
                    hasShare: detail.canShare
                    onPlay: detail.playAll()
                    onShuffle: detail.shuffleAll()
                    onShare: detail.shareAlbum()
                    onInfo: {
                        detail.editingAlbum = true
                        if (page.navigator && page.navigator.albumInfo)
                            page.navigator.albumInfo.request(detail.albumId)
                    }
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: (point) => detail.openHeaderMenu(header, point.position)
                    }
                }
            }
            Text {
                objectName: "failureText"
                visible: detail.state === "failed"
                width: parent.width
                text: detail.failureText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Fonts.font(Fonts.BodyLarge)
                color: Theme.danger
            }
            Text {
                objectName: "emptyText"
                visible: detail.showsEmptyText
                width: parent.width
                text: detail.emptyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Fonts.font(Fonts.BodyLarge)
                color: Theme.textSecondary
            }
            Item { width: 1; height: 1 }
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
                rows.positionViewAtIndex(row, ListView.Contain)
                const cell = rows.itemAtIndex(row)
                if (cell)
                    detail.list.openMenu(row, cell, Qt.point(48, cell.height - 24), true)
            }
        }
    }

    Connections {
        target: page.navigator && page.navigator.albumInfo ? page.navigator.albumInfo : null
        ignoreUnknownSignals: true
        function onPendingChanged() {
            if (!page.navigator.albumInfo.hasPending)
                detail.editingAlbum = false
        }
    }
}
