import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Vorrata

// The cover editor and the artist image sheet, driven by the pointer offscreen.
TestCase {
    id: testCase
    name: "CoverEditor"
    width: 500
    height: 800
    visible: true
    when: windowShown

    // A real picture of the source tree, chosen through the chooser.
    readonly property url picture: Qt.resolvedUrl("../../../../resources/icons/vorrata-black.png")

    Component {
        id: editorView
        Item {
            property alias editor: coverEditor.editor
            width: 400
            height: 700
            PlaylistDetailsModel { id: sheetModel }
            CoverEditor { id: coverEditor; details: sheetModel }
        }
    }
    Component {
        id: artistSheet
        ArtistImageDialog { artistName: "Nova <b>x</b>" }
    }
    // Stands for the file dialog: the test answers it.
    ImageFileChooser { id: fakeChooser }
    SignalSpy { id: chooserSpy; signalName: "openRequested" }

    function chooseThePicture(view, clickOn) {
        const chooser = fakeChooser;
        view.editor.chooser = chooser;
        chooserSpy.target = chooser;
        chooserSpy.clear();
        mouseClick(clickOn);
        compare(chooserSpy.count, 1, "a click opens the chooser");
        chooser.answer(picture);
    }

    function test_aClickChoosesAPanNeedsTenPointsAndApplyingCrops() {
        const view = createTemporaryObject(editorView, testCase);
        const editor = view.editor;
        compare(editor.hasBackground, false);
        compare(findChild(view, "placeholder").visible, true);
        compare(findChild(view, "removeCoverButton").visible, false);
        compare(findChild(view, "recropButton").visible, false);

        chooseThePicture(view, findChild(view, "preview"));
        tryCompare(editor, "isCropping", true, 10000);
        const square = findChild(view, "cropSquare");
        tryCompare(square, "visible", true, 20000);
        editor.setZoom(2);

        mousePress(square, 150, 150);
        mouseMove(square, 156, 150, -1, Qt.LeftButton);
        compare(editor.panX, 0, "under 10 points nothing pans");
        mouseMove(square, 170, 150, -1, Qt.LeftButton);
        mouseMove(square, 200, 150, -1, Qt.LeftButton);
        verify(editor.panX > 0, "a longer drag pans");
        mouseRelease(square, 200, 150);

        mouseClick(findChild(view, "applyCropButton"));
        tryCompare(editor, "isCropping", false, 10000);
        compare(editor.hasBackground, true);
        compare(findChild(view, "removeCoverButton").visible, true);
        compare(findChild(view, "recropButton").visible, true);
        compare(findChild(view, "coverView").visible, true);
    }

    function test_aShortDragLeavesTheTitleAndALongerOneSnaps() {
        const view = createTemporaryObject(editorView, testCase);
        const editor = view.editor;
        chooseThePicture(view, findChild(view, "preview"));
        tryCompare(editor, "isCropping", true, 10000);
        mouseClick(findChild(view, "applyCropButton"));
        tryCompare(editor, "hasBackground", true, 10000);
        const preview = findChild(view, "preview");
        tryCompare(preview, "visible", true, 20000);

        chooserSpy.clear();
        mousePress(preview, 60, 60);
        mouseMove(preview, 62, 61, -1, Qt.LeftButton);
        mouseRelease(preview, 62, 61);
        compare(editor.titleX, 0.5);
        compare(editor.titleY, 0.5);
        compare(chooserSpy.count, 1, "a press without a drag is a click");
        fakeChooser.cancel();

        mousePress(preview, 150, 150);
        mouseMove(preview, 146, 140, -1, Qt.LeftButton);
        mouseMove(preview, 141, 90, -1, Qt.LeftButton); // 47 % across, 30 % down
        mouseRelease(preview, 141, 90);
        compare(editor.titleX, 0.5);
        fuzzyCompare(editor.titleY, 0.3, 1e-9);
        compare(chooserSpy.count, 1, "a drag is no click");
    }

    function test_theArtistSheetOpensTheChooserAndSavesOnlyAPicture() {
        const sheet = createTemporaryObject(artistSheet, testCase, { parent: testCase });
        tryCompare(sheet, "opened", true, 20000);
        const save = findChild(sheet.contentItem, "saveButton");
        compare(save.enabled, false);
        compare(findChild(sheet.contentItem, "sheetSubtitle").textFormat, Text.PlainText);
        compare(findChild(sheet.contentItem, "placeholder").visible, true);
        const chooser = fakeChooser;
        sheet.model.chooser = chooser;
        chooserSpy.target = chooser;
        chooserSpy.clear();
        mouseDoubleClickSequence(findChild(sheet.contentItem, "imageTile"));
        compare(chooserSpy.count, 1);
        chooser.answer(picture);
        tryCompare(save, "enabled", true, 10000);
        tryCompare(findChild(sheet.contentItem, "placeholder"), "visible", false, 20000);
        compare(findChild(sheet.contentItem, "tileRing").border.width, 1);
        sheet.model.dropTargeted = true;
        compare(findChild(sheet.contentItem, "tileRing").border.width, 2);
        mouseClick(findChild(sheet.contentItem, "cancelButton"));
        tryCompare(sheet, "opened", false, 20000);
    }
}
