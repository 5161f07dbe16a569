import QtQuick
import Vorrata

// The browse kit on the library, for screenshots: a shelf, the grid at 800 and 311 points,
// cells (the first hovered), square and circular headers with all and no buttons, two-disc
// rows selected, playing and both, the now-playing frame at rest and raised at 2.5, the search
// field and the open search bar.
Item {
    id: page

    width: 1360
    height: 900

    readonly property var albums: typeof shotAlbumValues !== "undefined" ? shotAlbumValues : []
    readonly property var artists: typeof shotArtistValues !== "undefined" ? shotArtistValues : []

    Rectangle { anchors.fill: parent; color: Theme.background }

    Shelf {
        x: 24
        y: 16
        width: 520
        title: "RECENTLY PLAYED \u00c9"
        hasSeeAll: true
        rowHeight: 190
        model: page.albums
        delegate: AlbumCell {
            required property var modelData
            required property int index
            album: modelData
            size: 120
            forcedHover: index === 0
        }
    }
    Text {
        x: 24; y: 236
        text: "grid 800"
        color: Theme.textSecondary
        textFormat: Text.PlainText
    }
    BrowseGrid {
        id: wide
        // Only the rows that fit its height: later rows would draw over the pieces below.
        view.clip: true
        x: 24
        y: 256
        width: 800
        height: 200
        cellContentHeight: 200
        model: page.albums
        delegate: Item {
            required property var modelData
            required property int index
            AlbumCell {
                x: -6
                y: -6
                album: parent.modelData
                size: wide.itemWidth
                forcedHover: parent.index === 1
            }
        }
    }
    BrowseGrid {
        id: narrow
        view.clip: true
        x: 850
        y: 256
        width: 311
        height: 200
        minCellWidth: 130
        cellContentHeight: 200
        model: page.artists
        delegate: Item {
            required property var modelData
            ArtistCell {
                x: -6
                y: -6
                artist: parent.modelData
                size: narrow.itemWidth
            }
        }
    }
    Column {
        x: 24
        y: 490
        spacing: 14
        DetailHeader {
            width: 560
            artSize: 110
            artPath: page.albums.length > 0 ? page.albums[0].artPath : ""
            title: page.albums.length > 0 ? page.albums[0].name : "Album"
            secondary: page.albums.length > 0 ? page.albums[0].artistName : "Caf\u00e9"
            subtitle: "2001 \u00b7 12 songs"
            hasPlay: true; hasShuffle: true; hasInfo: true; hasShare: true
        }
        DetailHeader {
            width: 560
            artSize: 110
            shape: ArtworkPicture.Circle
            artPath: page.artists.length > 0 ? page.artists[0].imagePath : ""
            title: page.artists.length > 0 ? page.artists[0].name : "Artist"
            subtitle: "no buttons"
            hasArtDoubleClick: true
        }
    }
    Column {
        id: rows
        x: 620
        y: 490
        width: 380
        DiscDivider { number: 1 }
        RowSelectionHighlight {
            width: rows.width; height: 34; isSelected: true
            TrackRow { width: parent.width; height: 34; number: "1"; title: "Selected"; duration: "3:05" }
        }
        RowSelectionHighlight {
            width: rows.width; height: 34; isPlaying: true
            TrackRow { width: parent.width; height: 34; number: "2"; title: "Playing"; duration: "4:10" }
        }
        DiscDivider { number: 2 }
        RowSelectionHighlight {
            width: rows.width; height: 34; isSelected: true; isPlaying: true
            TrackRow { width: parent.width; height: 34; number: "1"; title: "Both"; secondary: "second line"; showsSecondary: true; duration: "2:00" }
        }
        RowSelectionHighlight {
            width: rows.width; height: 34
            TrackRow { width: parent.width; height: 34; number: "-"; title: "<b>x</b><img src=\"x.png\">"; duration: "0:31" }
        }
    }
    Item {
        id: frames
        x: 1030
        y: 490
        width: 300
        height: 160
        NowPlayingFrameModel { id: resting }
        NowPlayingFrameModel { id: walking; walkPosition: 2.5; lift: 1 }
        Repeater {
            model: 5
            Text {
                required property int index
                y: index * 30 + 7
                x: 10
                text: "row " + index
                textFormat: Text.PlainText
                color: Theme.textPrimary
            }
        }
        NowPlayingFrameLayer { width: 140; model: resting; restingIndex: 1; rowHeight: 30 }
        NowPlayingFrameLayer { width: 140; model: resting; restingIndex: 1; rowHeight: 30; part: NowPlayingFrameLayer.Part.Border }
        NowPlayingFrameLayer { x: 160; width: 140; model: walking; restingIndex: 0; rowHeight: 30 }
        NowPlayingFrameLayer { x: 160; width: 140; model: walking; restingIndex: 0; rowHeight: 30; part: NowPlayingFrameLayer.Part.Border }
    }
    SearchField {
        x: 620
        y: 700
        width: 380
        placeholder: "Search playlists..."
    }
    CollapsibleSearchBar {
        x: 1030
        y: 700
        width: 300
        expanded: true
        text: "blue"
        placeholder: "Search albums"
    }
    BrowseControls {
        x: 620
        y: 760
        width: 380
        placeholder: "Search playlists..."
        count: 3
        noun: "playlist"
    }
}
