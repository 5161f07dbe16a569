import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// The now-playing panel: header, the track block, meter, scrubber, transport and volume, and
// below them either a pick-up offer or the "Up Next" / "Lyrics" section. Sizes, texts and
// symbols come from NowPlayingPanelModel and NowPlayingActions; this file only lays them out
// and reports what it measured.
Item {
    id: root

    property Player player
    property LibraryModel library
    property LibraryEditChain edits
    property QtObject offers: null
    property Component offerCard: null
    property bool opensArtists: false
    property bool opensAlbums: false
    property bool lyricsLookupOn: false
    property bool lyricsJobRunning: false
    property string lyricsResolvedSongId
    // While nothing of the window can be seen, the position and the lyrics wait to be drawn
    // and the title does not scroll.
    property bool unseen: false
    readonly property alias model: panel
    readonly property alias actions: actions
    signal artistRequested(string artistId)
    signal albumRequested(string albumId)
    signal shareRequested(string songId)
    signal minimumHeightReported(int height)

    NowPlayingPanelModel {
        id: panel
        player: root.player
        library: root.library
        offers: root.offers
        onMinimumHeightReported: height => root.minimumHeightReported(height)
    }
    NowPlayingActions {
        id: actions
        player: root.player
        library: root.library
        edits: root.edits
        opensArtists: root.opensArtists
        opensAlbums: root.opensAlbums
        onArtistRequested: id => root.artistRequested(id)
        onAlbumRequested: id => root.albumRequested(id)
        onShareRequested: id => root.shareRequested(id)
    }

    Column {
        id: stack
        x: 20
        width: root.width - 40
        height: root.height - 20

        Item {
            id: header
            objectName: "header"
            width: stack.width
            height: Math.max(title.implicitHeight, title.height, badge.height) + 12
            onHeightChanged: panel.headerHeight = height
            Component.onCompleted: panel.headerHeight = height

            NeonText {
                id: title
                text: "Now Playing"
                role: Fonts.HeadlineMedium
                textColor: Env.accentColor
            }
            Rectangle {
                id: badge
                objectName: "audioBadge"
                anchors.right: parent.right
                anchors.verticalCenter: title.verticalCenter
                visible: panel.badge !== ""
                width: badgeText.implicitWidth + 16
                height: badgeText.implicitHeight + 8
                radius: 6
                color: "transparent"
                border.color: Theme.textSecondary
                border.width: 1
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: panel.badge
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.LabelMedium)
                    color: Theme.textSecondary
                }
            }
        }

        Item {
            id: empty
            width: stack.width
            height: stack.height - header.height
            visible: !panel.hasTrack

            Text {
                objectName: "nothingPlaying"
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: panel.hasOffer ? -offerHolder.height / 2 : 0
                horizontalAlignment: Text.AlignHCenter
                text: "Nothing playing"
                textFormat: Text.PlainText
                font: Fonts.font(Fonts.BodyMedium)
                color: Theme.textSecondary
            }
        }

        Item {
            id: content
            objectName: "trackContent"
            width: stack.width
            height: stack.height - header.height
            visible: panel.hasTrack
            onHeightChanged: panel.contentHeight = height
            Component.onCompleted: panel.contentHeight = height

            Column {
                id: fixed
                width: content.width

                Artwork {
                    path: panel.artPath
                    size: content.width
                }
                Item { width: 1; height: 16 }
                MarqueeText {
                    objectName: "trackTitle"
                    width: content.width
                    height: 30
                    text: panel.title
                    font: Fonts.font(Fonts.HeadlineMedium)
                    color: Env.accentColor
                    speed: 50
                    startPause: 2
                    held: root.unseen
                }
                Item { width: 1; height: 4 }
                Item {
                    width: content.width
                    height: lines.height

                    Column {
                        id: lines
                        width: parent.width - 56
                        spacing: 4
                        NameText {
                            objectName: "artistLine"
                            width: parent.width
                            text: panel.artistLine
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            face: Fonts.font(Fonts.TitleLarge)
                            color: Theme.textPrimary
                            TapHandler {
                                enabled: actions.canOpenArtist
                                cursorShape: Qt.PointingHandCursor
                                onTapped: actions.openArtist()
                            }
                        }
                        NameText {
                            objectName: "albumLine"
                            width: parent.width
                            text: panel.albumName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            face: Fonts.font(Fonts.BodySmall)
                            color: Theme.textSecondary
                            TapHandler {
                                enabled: actions.canOpenAlbum
                                cursorShape: Qt.PointingHandCursor
                                onTapped: actions.openAlbum()
                            }
                        }
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: 8
                        Button {
                            id: heart
                            objectName: "favoriteButton"
                            width: 20
                            height: 20
                            padding: 0
                            background: null
                            contentItem: Icon {
                                name: actions.favoriteSymbol
                                size: 16
                                color: actions.isFavorite ? Env.accentColor : Theme.textSecondary
                            }
                            hoverEnabled: true
                            ToolTip.visible: hovered
                            ToolTip.text: actions.favoriteTooltip
                            onClicked: actions.toggleFavorite()
                        }
                        Button {
                            id: more
                            objectName: "moreButton"
                            width: 20
                            height: 20
                            padding: 0
                            background: null
                            contentItem: Icon {
                                name: "ellipsis"
                                size: 16
                                color: Theme.textSecondary
                            }
                            hoverEnabled: true
                            ToolTip.visible: hovered
                            ToolTip.text: "More"
                            onClicked: {
                                const corner = more.mapToItem(null, 0, 0);
                                actions.openMenu(more.NeonContextMenu.model,
                                                 Qt.rect(corner.x, corner.y, more.width, more.height));
                            }
                        }
                    }
                }
                Item { width: 1; height: 16 }
                PlayerMeter {
                    width: content.width
                    player: root.player
                }
                Item { width: 1; height: 12 }
                PlaybackScrubber {
                    width: content.width
                    player: root.player
                    held: root.unseen
                }
                Item { width: 1; height: 8 }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 16
                    Repeater {
                        model: [
                            { key: "shuffle", size: 18 },
                            { key: "previous", size: 20 },
                            { key: "play", size: 20 },
                            { key: "next", size: 20 },
                            { key: "repeat", size: 18 }
                        ]
                        delegate: Button {
                            id: transport
                            required property var modelData
                            readonly property bool isPlay: modelData.key === "play"
                            objectName: modelData.key + "Button"
                            anchors.verticalCenter: parent.verticalCenter
                            width: isPlay ? 48 : 32
                            height: width
                            padding: 0
                            background: Item {
                                visible: transport.isPlay
                                // Where no shader draws the halo, it is drawn from a picture
                                // of the circle, beneath it.
                                PictureHalo {
                                    objectName: "playPictureHalo"
                                    anchors.fill: parent
                                    visible: transport.isPlay && Env.neonGlow && !Env.effectsHeld
                                             && NeonStyle.halosFromPictures(GraphicsInfo.api)
                                    source: visible ? playCircle : null
                                    color: Env.accentColor
                                    radius: 12
                                    outerAlpha: 0.5
                                }
                                Rectangle {
                                    id: playCircle
                                    anchors.fill: parent
                                    radius: width / 2
                                    color: Env.accentColor
                                    layer.enabled: transport.isPlay && Env.neonGlow
                                                   && NeonStyle.drawsEffects(GraphicsInfo.api)
                                                   && playHalo.item !== null
                                    layer.effect: playHalo.item ? playHalo.item.effect : null
                                    Loader {
                                        id: playHalo
                                        active: transport.isPlay && !Env.effectsHeld
                                                && !NeonStyle.halosFromPictures(GraphicsInfo.api)
                                        source: "PlayButtonHalo.qml"
                                    }
                                }
                            }
                            contentItem: Icon {
                                size: transport.modelData.size
                                name: transport.modelData.key === "shuffle" ? "shuffle"
                                    : transport.modelData.key === "previous" ? "backward.end.fill"
                                    : transport.modelData.key === "play" ? actions.playSymbol
                                    : transport.modelData.key === "next" ? "forward.end.fill"
                                    : actions.repeatSymbol
                                color: transport.isPlay ? "black"
                                     : (transport.modelData.key === "shuffle" && actions.isShuffleActive)
                                       || (transport.modelData.key === "repeat" && actions.isRepeatActive)
                                       ? Env.accentColor : Theme.textPrimary
                            }
                            onClicked: {
                                switch (modelData.key) {
                                case "shuffle": actions.toggleShuffle(); break;
                                case "previous": actions.previous(); break;
                                case "play": actions.togglePlayPause(); break;
                                case "next": actions.next(); break;
                                case "repeat": actions.cycleRepeat(); break;
                                }
                            }
                        }
                    }
                }
                Item { width: 1; height: 12 }
                Row {
                    id: volumeRow
                    width: content.width
                    spacing: 8
                    onYChanged: panel.fixedContentHeight = y + height + 12
                    onHeightChanged: panel.fixedContentHeight = y + height + 12
                    Icon {
                        objectName: "volumeSymbol"
                        width: 18
                        height: 20
                        name: actions.volumeSymbol
                        size: 14
                        color: Theme.textSecondary
                    }
                    NeonSlider {
                        objectName: "volumeSlider"
                        width: content.width - 26
                        value: actions.volume
                        trackHeight: 3
                        hitHeight: 20
                        onChange: fraction => actions.setVolume(fraction)
                    }
                }
            }

            Column {
                id: section
                objectName: "tabSection"
                y: panel.fixedContentHeight
                width: content.width
                height: content.height - y
                visible: panel.sectionShown

                Text {
                    objectName: "positionLine"
                    text: panel.positionLine
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.BodySmall)
                    color: Theme.textSecondary
                }
                Item { width: 1; height: 8 }
                Item {
                    id: titleRow
                    width: section.width
                    height: 22
                    Text {
                        objectName: "tabTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: panel.tabTitle
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.LabelLarge)
                        color: Theme.textSecondary
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: 2
                        Repeater {
                            model: [
                                { tab: "upNext", symbol: "music.note.list", label: "Up Next" },
                                { tab: "lyrics", symbol: "quote.bubble", label: "Lyrics" }
                            ]
                            delegate: Button {
                                id: tabButton
                                required property var modelData
                                readonly property bool selected: panel.tab === modelData.tab
                                objectName: modelData.tab + "Tab"
                                width: 26
                                height: 22
                                padding: 0
                                checkable: false
                                background: null
                                Accessible.name: modelData.label
                                Accessible.selected: selected
                                hoverEnabled: true
                                ToolTip.visible: hovered
                                ToolTip.text: modelData.label
                                contentItem: NeonGlow {
                                    active: tabButton.selected
                                    color: Env.accentColor
                                    radius: 6
                                    alpha: 0.4
                                    Icon {
                                        width: 26
                                        height: 22
                                        name: tabButton.modelData.symbol
                                        size: 13
                                        color: tabButton.selected ? Env.accentColor : Theme.textSecondary
                                    }
                                }
                                onClicked: panel.selectTab(modelData.tab)
                            }
                        }
                    }
                }
                Item { width: 1; height: 4 }
                Item {
                    width: section.width
                    height: section.height - y

                    UpNextList {
                        objectName: "upNextList"
                        // Reaches 8 left of the section, where its rows' selection light sits.
                        x: -leftMargin
                        width: parent.width + leftMargin
                        height: parent.height
                        visible: panel.tab === "upNext"
                        player: root.player
                        menuActions: actions
                    }
                    Loader {
                        id: lyricsLoader
                        objectName: "lyricsLoader"
                        anchors.fill: parent
                        active: panel.tab === "lyrics" && panel.hasTrack
                        sourceComponent: lyricsPane
                        // Every song gets a pane and model of its own.
                        Connections {
                            target: panel
                            function onTrackChanged() {
                                if (lyricsLoader.active) {
                                    lyricsLoader.sourceComponent = null;
                                    lyricsLoader.sourceComponent = lyricsPane;
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: lyricsPane
        LyricsPane {
            songId: panel.songId
            player: root.player
            held: root.unseen
            fontSize: 15
            library: root.library
            lookupOn: root.lyricsLookupOn
            jobRunning: root.lyricsJobRunning
            resolvedSongId: root.lyricsResolvedSongId
            lyricsChange: root.library ? root.library.lyricsChange : ({})
        }
    }

    // The pick-up offer replaces the section (or sits under "Nothing playing"): at the bottom,
    // or right under the rows when the panel is too short for both.
    Loader {
        id: offerHolder
        objectName: "offerCard"
        x: 20
        y: header.height + panel.offerTop
        width: root.width - 40
        active: panel.hasOffer && root.offerCard !== null
        sourceComponent: root.offerCard
        onHeightChanged: if (active) panel.cardHeight = height
        onLoaded: panel.cardHeight = height
    }
}
