import QtQuick
import QtTest
import Vorrata
import Vorrata.Test

// What only the views of the now-playing panel have: clicks, drags, wheel and keys.
Item {
    id: page

    width: 320
    height: 1000

    PlayerStage { id: stage }
    OffersStage { id: stagedOffers }
    BroadcastCardStage { id: stagedCard }

    Component {
        id: panelComponent
        NowPlayingContent {
            width: 320
            height: 1000
        }
    }
    Component {
        id: offeredPanelComponent
        NowPlayingContent {
            width: 320
            offers: stagedOffers
            offerCard: Component {
                BroadcastSection { card: stagedCard }
            }
        }
    }
    Component {
        id: scrubberComponent
        PlaybackScrubber { width: 280 }
    }
    Component {
        id: paneComponent
        LyricsPane { width: 280; height: 300; fontSize: 15 }
    }
    Component {
        id: confirmComponent
        SaveLyricsConfirm {}
    }

    TestCase {
        name: "NowPlaying"
        when: windowShown

        function initTestCase() {
            verify(stage.load(3, 4.0, ["<b>x</b><img src=\"http://127.0.0.1:1/p.png\">"]))
        }

        function findNamed(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findNamed(item.children[i], name)
                if (found)
                    return found
            }
            if (item.contentItem && item.contentItem !== item) {
                const found = findNamed(item.contentItem, name)
                if (found)
                    return found
            }
            return null
        }

        // The views take the application's player by its type: any other object is refused,
        // rather than taken and then found to have none of a player's properties.
        function test_playerPropertyRefusesAnotherObject() {
            const scrubber = createTemporaryObject(scrubberComponent, page, { player: stage.player })
            compare(scrubber.player, stage.player)
            let refused = false
            try {
                scrubber.player = stage
            } catch (error) {
                refused = true
            }
            verify(refused)
            compare(scrubber.player, stage.player)
        }

        function test_tabClickSelectsAndTitles() {
            const panel = createTemporaryObject(panelComponent, page, { player: stage.player })
            verify(panel)
            const lyricsTab = findNamed(panel, "lyricsTab")
            verify(lyricsTab)
            tryVerify(() => lyricsTab.visible && findNamed(panel, "tabSection").visible, 20000)
            mouseClick(lyricsTab)
            compare(panel.model.tab, "lyrics")
            compare(findNamed(panel, "tabTitle").text, "Lyrics")
            mouseClick(findNamed(panel, "upNextTab"))
            compare(panel.model.tab, "upNext")
            compare(findNamed(panel, "tabTitle").text, "Up Next")
        }

        // An offer that comes while a song plays takes the place of the tabbed section, below the
        // fixed rows, and gives it back when it goes; however tall the panel, nothing overlaps.
        function test_anOfferStacksBelowTheFixedRows_data() {
            return [{ tag: "tall", height: 1000 }, { tag: "window", height: 700 },
                    { tag: "short", height: 560 }]
        }

        function test_anOfferStacksBelowTheFixedRows(data) {
            stagedOffers.pending = false
            const panel = createTemporaryObject(offeredPanelComponent, page,
                                                { player: stage.player, height: data.height })
            const section = findNamed(panel, "tabSection")
            const content = findNamed(panel, "trackContent")
            tryVerify(() => panel.model.fixedContentHeight > 0 && content.visible, 20000)
            compare(section.visible, panel.model.showsSection(content.height))

            stagedCard.show(true, "Kitchen", "Song")
            stagedOffers.pending = true
            const holder = findNamed(panel, "offerCard")
            tryVerify(() => holder.item !== null && holder.item.height > 0
                            && panel.model.cardHeight === holder.height, 20000)
            verify(!section.visible)
            const rowsEnd = content.mapToItem(panel, 0, panel.model.fixedContentHeight).y
            const top = holder.mapToItem(panel, 0, 0).y
            verify(top >= rowsEnd - 0.5, "the offer starts at " + top + ", above the rows' end at "
                   + rowsEnd)
            // The section's own spaces: 6, the title, 6, then the card.
            const card = findNamed(holder.item, "broadcastCard")
            const title = findNamed(holder.item, "broadcastTitle")
            compare(title.mapToItem(holder.item, 0, 0).y, 6)
            compare(card.mapToItem(holder.item, 0, 0).y, 6 + title.height + 6)

            stagedOffers.pending = false
            tryVerify(() => !holder.active, 20000)
            compare(section.visible, panel.model.showsSection(content.height))
        }

        function test_titleMarkupShowsAsText() {
            const panel = createTemporaryObject(panelComponent, page, { player: stage.player })
            const artist = findNamed(panel, "artistLine")
            compare(artist.text, "ARTIST")
            compare(artist.textFormat, Text.PlainText)
            compare(panel.model.title, "<b>x</b><img src=\"http://127.0.0.1:1/p.png\">")
        }

        function test_heartShowsTheFavouriteStateAndTooltip() {
            const panel = createTemporaryObject(panelComponent, page, { player: stage.player })
            const heart = findNamed(panel, "favoriteButton")
            verify(heart)
            compare(heart.contentItem.name, "heart")
            mouseMove(heart, heart.width / 2, heart.height / 2)
            tryCompare(heart, "hovered", true, 20000)
            compare(panel.actions.favoriteTooltip, "Favorite")
        }

        function test_menuOpensSixBelowTheButtonAfterAResize() {
            const panel = createTemporaryObject(panelComponent, page, { player: stage.player })
            const more = findNamed(panel, "moreButton")
            verify(more)
            for (const width of [320, 300]) {
                panel.width = width
                waitForRendering(panel)
                mouseClick(more)
                const menu = more.NeonContextMenu.model
                verify(menu)
                const corner = more.mapToItem(null, 0, 0)
                compare(menu.anchor.x, corner.x)
                compare(menu.anchor.y, corner.y + more.height + 6)
                menu.close()
            }
        }

        function test_aDragSeeksOnceOnRelease() {
            const scrubber = createTemporaryObject(scrubberComponent, page,
                                                   { player: stage.player })
            const slider = findNamed(scrubber, "scrubSlider")
            const seeks = stage.player.seekCount
            mousePress(slider, slider.width * 0.1, slider.height / 2)
            for (let x = 0.1; x <= 0.6; x += 0.1)
                mouseMove(slider, slider.width * x, slider.height / 2)
            compare(stage.player.seekCount, seeks) // nothing while dragging
            compare(findNamed(scrubber, "elapsedText").text, scrubber.state.elapsedText)
            mouseRelease(slider, slider.width * 0.6, slider.height / 2)
            compare(stage.player.seekCount, seeks + 1)
            verify(Math.abs(stage.player.positionSec - 2.4) < 0.05)
            verify(!stage.player.isPlaying) // paused stays paused
        }

        function test_aHeldScrubberDrawsThePlayersMovesOnceLetGo() {
            const scrubber = createTemporaryObject(scrubberComponent, page,
                                                   { player: stage.player })
            // The player moved by another hand than this scrubber's.
            const other = createTemporaryObject(scrubberComponent, page, { player: stage.player })
            function seek(fraction) {
                other.state.change(fraction)
                other.state.commit()
            }
            const elapsed = findNamed(scrubber, "elapsedText")
            const slider = findNamed(scrubber, "scrubSlider")
            seek(0.25)
            const before = { text: elapsed.text, value: slider.value }
            scrubber.held = true
            seek(0.75)
            compare(elapsed.text, before.text)
            compare(slider.value, before.value)
            scrubber.held = false
            compare(elapsed.text, scrubber.state.elapsedText)
            verify(elapsed.text !== before.text)
            verify(slider.value > before.value)
        }

        function test_aLineClickSeeksAndTheWheelPausesFollowing() {
            const library = stage.libraryWithLyrics("s0",
                "[00:00.50]one\n[00:01.50]two\n[00:02.50]\n[00:03.50]four")
            const pane = createTemporaryObject(paneComponent, page,
                                               { player: stage.player, library: library,
                                                 songId: "s0" })
            tryCompare(pane.controller, "kind", "timed", 20000)
            const list = findNamed(pane, "timedList")
            verify(list)
            tryVerify(() => list.count === 4, 20000)
            const timed = list.parent.parent.timed
            const seeks = stage.player.seekCount
            const line = list.itemAtIndex(1)
            verify(line)
            mouseClick(line)
            compare(stage.player.seekCount, seeks + 1)
            verify(Math.abs(stage.player.positionSec - 1.5) < 0.01)
            tryCompare(timed, "activeIndex", 1, 20000)

            mouseWheel(list, list.width / 2, list.height / 2, 0, -120)
            compare(timed.following, false)
            mouseClick(list.itemAtIndex(0))
            compare(timed.following, true)
        }

        function test_confirmAnswersReturnAndEscape() {
            for (const [key, want] of [[Qt.Key_Return, true], [Qt.Key_Escape, false]]) {
                const dialog = createTemporaryObject(confirmComponent, page)
                const answers = []
                dialog.answered.connect(save => answers.push(save))
                dialog.open()
                tryCompare(dialog, "opened", true, 20000)
                keyClick(key)
                compare(answers, [want])
                tryCompare(dialog, "visible", false, 20000)
            }
        }
    }
}
