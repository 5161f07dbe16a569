import QtQuick
import QtTest
import Vorrata

TestCase {
    id: testCase
    name: "NowPlayingFrame"
    width: 400
    height: 400
    visible: true
    when: windowShown

    NowPlayingFrameModel { id: frameModel }

    Component {
        id: layers
        Item {
            width: 300
            height: 300
            property alias tint: tint
            property alias border: border
            NowPlayingFrameLayer {
                id: tint
                width: parent.width
                model: frameModel
                rowHeight: 30
                restingIndex: 1
            }
            NowPlayingFrameLayer {
                id: border
                width: parent.width
                model: frameModel
                rowHeight: 30
                restingIndex: 1
                part: NowPlayingFrameLayer.Part.Border
            }
        }
    }

    function shape(layer) { return findChild(layer, "frameShape") }

    function test_frameFollowsTheModel() {
        frameModel.reset()
        const item = createTemporaryObject(layers, testCase)
        const tint = shape(item.tint)
        compare(tint.visible, true)
        compare(Qt.rect(tint.x, tint.y, tint.width, tint.height), Qt.rect(0, 30, 300, 30))

        frameModel.walkPosition = 2
        frameModel.lift = 1
        compare(Qt.rect(tint.x, tint.y, tint.width, tint.height), Qt.rect(-2, 58, 304, 34))
        const border = shape(item.border)
        compare(border.y, 58)
        compare(border.border.width, 1)
        compare(tint.border.width, 0)

        frameModel.reset()
        item.tint.restingIndex = -1
        compare(tint.visible, false)
        compare(item.tint.enabled, false)
    }
}
