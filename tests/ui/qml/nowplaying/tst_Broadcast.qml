import QtQuick
import QtTest
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.Test

// The broadcast card's input: clicks, the close button, the accessibility press, tooltips
// and the glow.
Item {
    id: page

    width: 320
    height: 300

    Component {
        id: sectionComponent
        BroadcastSection {
            width: 280
            card: BroadcastCardStage {}
        }
    }

    TestCase {
        name: "Broadcast"
        when: windowShown

        function makeSection() {
            const section = createTemporaryObject(sectionComponent, page, { x: 20, y: 20 });
            verify(section);
            section.card.show(true, "Kitchen <b>phone</b>", "Song");
            return section;
        }

        function named(section, name) {
            const found = findChild(section, name);
            verify(found, name);
            return found;
        }

        function test_cardClickTakesOverOnce() {
            const section = makeSection();
            const card = named(section, "broadcastCard");
            mouseClick(card, 60, card.height / 2);
            compare(section.card.takeOvers, 1);
            compare(section.card.dismissals, 0);
        }

        function test_closeButtonOnlyDismisses() {
            const section = makeSection();
            const close = named(section, "closeButton");
            compare(close.width, 28);
            compare(close.height, 28);
            mouseClick(close, 2, 2);
            compare(section.card.dismissals, 1);
            compare(section.card.takeOvers, 0);
        }

        function test_accessibilityPressTakesOver() {
            const section = makeSection();
            const card = named(section, "broadcastCard");
            compare(card.Accessible.role, Accessible.Button);
            card.Accessible.pressAction();
            compare(section.card.takeOvers, 1);
        }

        function test_textsAreShownAsTheyCome() {
            const section = makeSection();
            compare(named(section, "deviceLine").text, "KITCHEN <B>PHONE</B>");
            compare(named(section, "deviceLine").textFormat, Text.PlainText);
            compare(named(section, "statusText").text, "ON AIR");
            section.card.show(false, "", "");
            compare(named(section, "statusText").text, "PAUSED");
            compare(named(section, "deviceLine").text, "ANOTHER DEVICE");
            compare(named(section, "title").text, "Unknown track");
            verify(!named(section, "artistLine").visible);
        }

        function test_tooltipsAndGlow() {
            const section = makeSection();
            const area = named(section, "cardArea");
            compare(area.ToolTip.text, "Play here");
            compare(area.cursorShape, Qt.PointingHandCursor);
            compare(named(section, "closeButton").ToolTip.text, "Dismiss");
            const glow = named(section, "glow");
            const before = Env.neonGlow;
            Env.neonGlow = true;
            compare(glow.opacity, 0.45);
            Env.neonGlow = false;
            compare(glow.opacity, 0);
            Env.neonGlow = before;
        }
    }
}
