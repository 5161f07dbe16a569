#pragma once

#include "ui/kit/NeonMenuEntry.h"
#include "ui/search/SearchRow.h"

#include <functional>
#include <vector>

namespace vorrata {

class Player;
class SearchModel;
class ShareLinkModel;

/**
 * What the keys and the clicks of a search overlay do: the arrows move and drill, Escape
 * closes, Return acts on the selected row (with Shift, an album, artist or playlist plays
 * whole), and a row's right-click entries. Reads the model's rows, selection and data at
 * each call; keeps nothing. GUI thread.
 */
class SearchKeyRouter {
public:
    struct Callbacks {
        std::function<void()> close;
        std::function<void(const Album&)> openAlbum;
        std::function<void(const Artist&)> openArtist;
        std::function<void(const Playlist&)> openPlaylist;
    };

    SearchKeyRouter(SearchModel& model, Player& player, ShareLinkModel* shareLink,
                    Callbacks callbacks);

    /** Whether the overlay uses `key` (a Qt key code): the arrows, Return, Enter and Escape. */
    [[nodiscard]] static bool usesKey(int key) noexcept;

    /**
     * Acts on `key` with the modifiers held (Ctrl stands for the command modifier); true when
     * the key was used, and then nothing else may see it. Modifiers change only Return and
     * Enter.
     */
    bool handleKey(int key, bool shift, bool ctrl);

    /** The action of a click or of Return on `row`. A click passes no modifiers. */
    void activate(const SearchRow& row, bool shift, bool ctrl);

    /** The right-click entries of `row`: "Share…" for a song, or a shareable album or artist. */
    [[nodiscard]] std::vector<NeonMenuEntry> menuEntries(const SearchRow& row) const;

private:
    void playPage(const std::vector<Track>& songs, bool shuffle, const PlaybackContext& context);

    SearchModel& mModel;
    Player& mPlayer;
    ShareLinkModel* mShareLink;
    Callbacks mCallbacks;
};

} // namespace vorrata
