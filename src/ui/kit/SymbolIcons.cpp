#include "ui/kit/SymbolIcons.h"

#include <array>

namespace vorrata::SymbolIcons {
namespace {

// Material Icons code points; later screens add their names below.
constexpr std::array<Symbol, 57> kSymbols{{
    {"checkmark.square.fill", 0xE834},    // check_box
    {"square", 0xE835},                   // check_box_outline_blank
    {"music.note", 0xE405},               // music_note
    {"music.note.list", 0xE03D},          // queue_music
    {"person.fill", 0xE7FD},              // person
    {"play.fill", 0xE037},                // play_arrow
    {"ellipsis", 0xE5D3},                 // more_horiz
    {"xmark", 0xE5CD},                    // close
    {"chevron.right", 0xE5CC},            // chevron_right
    {"exclamationmark.triangle", 0xE002}, // warning
    // The browse kit and the sidebar.
    {"house", 0xE88A},               // home
    {"person", 0xE7FD},              // person
    {"record.circle", 0xE019},       // album
    {"heart", 0xE87E},               // favorite_border
    {"gearshape", 0xE8B8},           // settings
    {"plus", 0xE145},                // add
    {"magnifyingglass", 0xE8B6},     // search
    {"xmark.circle.fill", 0xE5C9},   // cancel
    {"info.circle", 0xE88F},         // info_outline
    {"square.and.arrow.up", 0xE80D}, // share
    {"shuffle", 0xE043},             // shuffle
    {"chevron.left", 0xE5CB},        // chevron_left
    {"iphone.gen3", 0xE325},         // phone_iphone
    // The now-playing panel.
    {"heart.fill", 0xE87D},          // favorite
    {"backward.end.fill", 0xE045},   // skip_previous
    {"pause.fill", 0xE034},          // pause
    {"forward.end.fill", 0xE044},    // skip_next
    {"repeat", 0xE040},              // repeat
    {"repeat.1", 0xE041},            // repeat_one
    {"speaker.slash.fill", 0xE04F},  // volume_off
    {"speaker.wave.1.fill", 0xE04D}, // volume_down
    {"speaker.wave.3.fill", 0xE050}, // volume_up
    {"quote.bubble", 0xE244},        // format_quote
    // The settings screen.
    {"folder.fill", 0xE2C7},     // folder
    {"minus", 0xE15B},           // remove
    {"arrow.clockwise", 0xE5D5}, // refresh
    {"waveform", 0xE1B8},        // graphic_eq
    // The account section.
    {"checkmark.seal.fill", 0xEF76}, // verified
    // The editing sheets.
    {"photo", 0xE410},                   // photo
    {"sparkle.magnifyingglass", 0xE43F}, // image_search
    // The cover editor.
    {"text.alignleft", 0xE236},        // format_align_left
    {"text.aligncenter", 0xE234},      // format_align_center
    {"text.alignright", 0xE237},       // format_align_right
    {"minus.magnifyingglass", 0xE900}, // zoom_out
    {"plus.magnifyingglass", 0xE8FF},  // zoom_in
    // The wishlist's rows and sort button; the store has no mark of its own, a neutral store.
    {"checkmark.circle.fill", 0xE86C}, // check_circle
    {"arrow.up.arrow.down", 0xE8D5},   // swap_vert
    {"applelogo", 0xE8D1},             // store
    {"stop.fill", 0xE047},             // stop
    // The songs list's sort arrow, the artist page's order, the archived playlists, a
    // phone's removal and the update button.
    {"arrowtriangle.up.fill", 0xE5C7},       // arrow_drop_up
    {"arrowtriangle.down.fill", 0xE5C5},     // arrow_drop_down
    {"arrow.up", 0xE5D8},                    // arrow_upward
    {"arrow.down", 0xE5DB},                  // arrow_downward
    {"archivebox", 0xE149},                  // archive
    {"trash", 0xE872},                       // delete
    {"arrow.down.to.line", 0xE884},          // get_app
    {"arrow.triangle.2.circlepath", 0xE627}, // sync
}};

} // namespace

std::span<const Symbol> all() noexcept {
    return kSymbols;
}

std::optional<char32_t> codePoint(std::string_view name) noexcept {
    for (const Symbol& symbol : kSymbols) {
        if (symbol.name == name) {
            return symbol.codePoint;
        }
    }
    return std::nullopt;
}

} // namespace vorrata::SymbolIcons
