import QtQuick
import QtTest
import Vorrata

// One result row as drawn: a picture, or a right-aligned track number in a 28-point column
// (kept when the number is missing, so titles line up), and the type or the song's length.
TestCase {
    id: test

    name: "SearchRowView"
    when: windowShown
    width: 600
    height: 300

    Component {
        id: rowComponent
        SearchResultRow {
            width: 560
            height: 52
            name: "Harbour Rain"
            subtitle: "Ann"
            typeLabel: "SONG"
            duration: "3:07"
            trackNumber: "7"
            kind: "song"
        }
    }

    // A TestCase never shows itself, nor its children: rows go on the window's own content.
    function make(properties) {
        const row = createTemporaryObject(rowComponent, test.parent, properties);
        verify(row !== null);
        return row;
    }

    function test_rows_data() {
        return [
            { tag: "song", albumStyle: false, kind: "song", number: "7",
              picture: true, cover: false, trailing: "SONG" },
            { tag: "playlist", albumStyle: false, kind: "playlist", number: "",
              picture: false, cover: true, trailing: "PLAYLIST" },
            { tag: "album page", albumStyle: true, kind: "song", number: "7",
              picture: false, cover: false, trailing: "3:07" },
            { tag: "album page, no number", albumStyle: true, kind: "song", number: "",
              picture: false, cover: false, trailing: "3:07" },
        ];
    }

    function test_rows(data) {
        const row = make({ albumStyle: data.albumStyle, kind: data.kind, trackNumber: data.number,
                           typeLabel: data.kind === "playlist" ? "PLAYLIST" : "SONG" });
        const leading = findChild(row, "rowLeading");
        compare(leading.width, data.albumStyle ? 28 : 40);
        const picture = findChild(row, "rowPicture");
        compare(picture.active, data.picture);
        if (data.picture) {
            tryVerify(() => picture.item !== null, 20000);
            verify(picture.item.visible);
            compare(picture.item.width, 40);
        }
        compare(findChild(row, "rowPlaylistCover").active, data.cover);
        const number = findChild(row, "trackNumber");
        compare(number.visible, data.albumStyle);
        if (data.albumStyle) {
            compare(number.text, data.number);
            compare(number.horizontalAlignment, Text.AlignRight);
            compare(number.width, 28);
        }
        const trailing = findChild(row, "rowTrailing");
        verify(trailing.visible);
        compare(trailing.text, data.trailing);
    }

    function test_titlesStayAlignedWithOrWithoutANumber() {
        const one = make({ albumStyle: true, trackNumber: "7" });
        const twelve = make({ albumStyle: true, trackNumber: "112", y: 60 });
        const none = make({ albumStyle: true, trackNumber: "", y: 120 });
        const x = r => findChild(r, "rowTexts").mapToItem(test, 0, 0).x;
        compare(x(twelve), x(one));
        compare(x(none), x(one));
    }
}
