#pragma once

#include <QVariantList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QQmlContext;

namespace vorrata::shot {

/** What the now-playing routes of vorrata-shot show. */
struct NowPlayingOptions {
    std::string playAlbum; // an album id; empty: nothing plays
    int index = 0;
    std::optional<double> seek;
    bool still = false;     // pause once the seek has landed: the same picture on every run
    std::string tab;        // "upNext", "lyrics" or empty (the stored one)
    std::string lyricsSong; // the find-lyrics sheet's song id
    std::string lrclibBase; // the lyrics service the sheet searches
    std::vector<float> levels;
    std::string offerFile; // a session's JSON, offered over the library through the real rules
    std::optional<std::string> offerDevice; // the offering device's name
    // A real sync session against a relay: the panel shows the offer it receives.
    std::string syncBase;  // the relay's or the account service's base; empty: none
    std::string syncToken; // the account's token on that relay
    std::string syncCa;    // a PEM file of the relay's certificate authority; empty: the system's
};

/**
 * The program's own player and library model for the now-playing routes, built over the
 * library of HOME and handed to the views as context properties ("shotPlayer",
 * "shotLibrary", "shotEdits", "shotRunner", "shotSong", "shotLevels", "shotLrclibBase", and "shotOffers" with "shotOfferCard"
 * for a pick-up offer: staged from a session file, or the one a real sync session received).
 * Main thread.
 */
class NowPlayingStage {
public:
    NowPlayingStage();
    ~NowPlayingStage();
    NowPlayingStage(const NowPlayingStage&) = delete;
    NowPlayingStage& operator=(const NowPlayingStage&) = delete;

    /** Loads the library, stores the tab and starts playing; false with `problem` set. */
    bool prepare(const NowPlayingOptions& options, QQmlContext& context, std::string& problem);
    /** How `settle` left the player. */
    enum class Settled {
        Playing, // playing at the target: take the picture at once (a playing meter never
                 // goes quiet)
        Quiet,   // paused there (`still`) or nothing to play: the picture waits for the scene
                 // to go quiet
        Failed,  // the player never reached the target; `problem` says where it stopped
    };
    /**
     * Waits until the player reaches the seek target, having played the two seconds before
     * it so that the meter has risen and the lyrics have reached their line. With `still` the
     * player pauses there, so every run draws the same moment.
     */
    Settled settle(std::string& problem);

private:
    /** Connects a real coordinator and waits (bounded) for the offer it receives. */
    bool joinSync(const NowPlayingOptions& options, std::string& problem);

    struct Parts;
    std::unique_ptr<Parts> d;
};

} // namespace vorrata::shot
