import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// The editing sheets' shared frame: a fixed-size modal sheet on black with a title block (a
// neon title over a plain-text subtitle of at most `subtitleLines` lines), an optional header
// item under it, a rule, the scrolling form, a rule and the right-aligned button row. It
// closes only when its owner says so; Return in a field only ends the edit.
Popup {
    id: sheet

    property string title
    property string subtitle
    property int subtitleLines: 2
    /** Shown under the title block (the art well). */
    property Component headerItem
    /** The form's items, laid out in a column inside the scroll area. */
    default property alias form: formColumn.data
    /** The button row's items, right-aligned. */
    property alias buttons: buttonRow.data
    property real formSpacing: 14
    /** Why the last save failed: shown under the form while not empty. */
    property string failureText

    width: 480
    height: 520
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    background: DialogSurface {}

    contentItem: Column {
        spacing: 0

        Column {
            id: header
            width: sheet.width
            leftPadding: 24
            rightPadding: 24
            topPadding: 22
            bottomPadding: 16
            spacing: 16

            Column {
                width: sheet.width - 48
                spacing: 4
                NeonText {
                    objectName: "sheetTitle"
                    text: sheet.title
                    role: Fonts.HeadlineMedium
                }
                Text {
                    objectName: "sheetSubtitle"
                    width: parent.width
                    text: sheet.subtitle
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.BodySmall)
                    color: Theme.textSecondary
                    wrapMode: Text.Wrap
                    maximumLineCount: sheet.subtitleLines
                    elide: Text.ElideRight
                    visible: text.length > 0
                }
            }
            Loader {
                width: sheet.width - 48
                sourceComponent: sheet.headerItem
                active: sheet.headerItem !== null
                visible: active
            }
        }
        Rectangle { width: sheet.width; height: 1; color: Theme.divider }
        Flickable {
            id: scroller
            objectName: "formScroll"
            width: sheet.width
            height: sheet.height - header.height - footer.height - 2
                    - (failureLine.visible ? failureLine.height : 0)
            contentWidth: width
            contentHeight: formColumn.implicitHeight + 36
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: OverlayScrollBar {}

            // A hint that appears under the field being typed into may fall below the fold:
            // the form scrolls just enough to show the field's whole row with it.
            function revealFocused() {
                let row = scroller.Window.activeFocusItem
                while (row && row.parent !== formColumn)
                    row = row.parent
                if (!row)
                    return
                const top = formColumn.y + row.y - 8
                const bottom = formColumn.y + row.y + row.height + 8
                if (bottom > contentY + height)
                    contentY = Math.min(Math.max(0, contentHeight - height), bottom - height)
                if (top < contentY)
                    contentY = Math.max(0, top)
            }

            Column {
                id: formColumn
                x: 24
                y: 18
                width: scroller.width - 48
                spacing: sheet.formSpacing
                onImplicitHeightChanged: Qt.callLater(scroller.revealFocused)
            }
        }
        Text {
            id: failureLine
            objectName: "failureLine"
            visible: sheet.failureText !== ""
            width: sheet.width
            leftPadding: 24
            rightPadding: 24
            topPadding: 8
            bottomPadding: 8
            text: sheet.failureText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font: Fonts.font(Fonts.BodySmall)
            color: Theme.danger
        }
        Rectangle { width: sheet.width; height: 1; color: Theme.divider }
        Item {
            id: footer
            width: sheet.width
            height: buttonRow.height + 32
            Row {
                id: buttonRow
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
            }
        }
    }
}
