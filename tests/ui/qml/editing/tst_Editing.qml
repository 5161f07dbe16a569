import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Vorrata

TestCase {
    id: testCase
    name: "Editing"
    width: 900
    height: 800
    visible: true
    when: windowShown

    Component {
        id: albumSheet
        AlbumInfoDialog { albumId: "no such album" }
    }
    Component {
        id: bulkSheet
        BulkTrackInfoDialog { songIds: ["gone"] }
    }
    Component {
        id: wellView
        Item {
            property alias well: model
            property alias chooser: chooser
            width: 400
            height: 200
            ImageFileChooser { id: chooser }
            ArtWellModel { id: model; chooser: chooser }
            ArtWell { model: model }
        }
    }
    SignalSpy { id: chooserSpy; signalName: "openRequested" }

    function test_saveStaysDisabledUntilTheRowIsRead() {
        const sheet = createTemporaryObject(albumSheet, testCase, { parent: testCase });
        tryCompare(sheet, "opened", true, 20000);
        const save = findChild(sheet.contentItem, "saveButton");
        const cancel = findChild(sheet.contentItem, "cancelButton");
        verify(save !== null && cancel !== null);
        compare(save.enabled, false);
        compare(cancel.enabled, true);
        compare(findChild(sheet.contentItem, "sheetSubtitle").textFormat, Text.PlainText);
        // The fields stay editable without a row.
        const name = findChild(sheet.contentItem, "nameField");
        compare(name.enabled, true);
        cancel.clicked();
        tryCompare(sheet, "opened", false, 20000);
    }

    function test_aBulkFieldTakesNoTextUntilChecked() {
        const sheet = createTemporaryObject(bulkSheet, testCase, { parent: testCase });
        tryCompare(sheet, "opened", true, 20000);
        compare(findChild(sheet.contentItem, "sheetSubtitle").text, "Editing 0 tracks");
        const genre = findChild(sheet.contentItem, "value3");
        compare(genre.enabled, false);
        compare(genre.textOpacity, 0.4);
        genre.forceActiveFocus();
        keyClick(Qt.Key_X);
        compare(sheet.model.values[3], "");

        const toggle = findChild(sheet.contentItem, "toggle3");
        mouseClick(toggle);
        compare(sheet.model.applied[3], true);
        compare(genre.enabled, true);
        compare(genre.textOpacity, 1.0);
        genre.forceActiveFocus();
        keyClick(Qt.Key_J);
        compare(sheet.model.values[3], "j");
        // With no song listed there is nothing to save.
        compare(findChild(sheet.contentItem, "saveButton").enabled, false);
    }

    function test_aDoubleClickOpensTheChooserAndTheButtonFollowsTheTexts() {
        const view = createTemporaryObject(wellView, testCase);
        chooserSpy.target = view.chooser;
        chooserSpy.clear();
        const tile = findChild(view, "artTile");
        mouseDoubleClickSequence(tile);
        compare(chooserSpy.count, 1);
        compare(findChild(view, "tileBorder").border.width, 1);

        const fetch = findChild(view, "getAlbumArt");
        compare(fetch.enabled, false);
        view.well.searchArtist = "Ann";
        view.well.searchAlbum = "Alb";
        compare(fetch.enabled, true);
        compare(findChild(view, "fetchText").text, "Get Album Art");
        view.well.dropTargeted = true;
        compare(findChild(view, "tileBorder").border.width, 2);
        compare(findChild(view, "tileBorder").border.color, Env.accentColor);
    }
}
